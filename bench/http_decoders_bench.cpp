// The HTTP content decoders against the reference libraries on one ~85 MB
// mixed corpus (manual pages, a tar of system headers, mail-index JSON),
// compressed by gzip -6, zstd -3 and brotli at its default quality; made once
// by scripts/make-http-corpus into build/bench/http-corpus (or the folder in
// ZORVA_HTTP_CORPUS). Throughput is MB/s of output; the ratio is peer time /
// our time. Every decoder writes a fresh output buffer per run, as a client
// does per response: the peers get one of the known size, ours grows its own;
// both carry the large-page hint ours gives a large output.
#include "ZBenchFresh.h"
#include "ZBenchRatio.h"
#include "ZBrotli.h"
#include "ZInflate.h"
#include "ZZstd.h"

#include <brotli/decode.h>
#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string CorpusDir() {
    const char* env = getenv("ZORVA_HTTP_CORPUS");
    return env ? env : std::string(ZORVA_SOURCE_DIR) + "/build/bench/http-corpus";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

struct Corpus {
    std::vector<uint8_t> plain, gz, zst, br;
};

const Corpus& Data() {
    static Corpus c = [] {
        std::string dir = CorpusDir();
        std::string make = "bash '" ZORVA_SOURCE_DIR "/scripts/make-http-corpus' '" + dir + "'";
        if (system(make.c_str()) != 0) fprintf(stderr, "corpus script failed\n");
        return Corpus{ReadAll(dir + "/mixed.bin"), ReadAll(dir + "/mixed.bin.gz"),
                      ReadAll(dir + "/mixed.bin.zst"), ReadAll(dir + "/mixed.bin.br")};
    }();
    return c;
}

void Check(benchmark::State& state, bool ok) {
    if (!ok) state.SkipWithError("decoded bytes differ from the corpus");
}

bool Same(const ZBytes& out, const std::vector<uint8_t>& want) {
    return size_t(out.Size()) == want.size() && memcmp(out.Data(), want.data(), want.size()) == 0;
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().plain.size()));
}

void GzipOurs(benchmark::State& state) {
    const Corpus& c = Data();
    ZBytes out;
    for (auto _ : state)
        out = ZInflateGzip(c.gz.data(), int32_t(c.gz.size()), 0);
    Check(state, Same(out, c.plain));
    Finish(state);
}

void GzipZlib(benchmark::State& state) {
    const Corpus& c = Data();
    bool same = false;
    for (auto _ : state) {
        ZBenchFresh out(c.plain.size());
        z_stream z{};
        inflateInit2(&z, 31);
        z.next_in = const_cast<Bytef*>(c.gz.data());
        z.avail_in = uInt(c.gz.size());
        z.next_out = out.data;
        z.avail_out = uInt(out.size);
        Check(state, inflate(&z, Z_FINISH) == Z_STREAM_END);
        inflateEnd(&z);
        state.PauseTiming();
        same = out.Equals(c.plain);
        state.ResumeTiming();
    }
    Check(state, same);
    Finish(state);
}

void GzipLibdeflate(benchmark::State& state) {
    const Corpus& c = Data();
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    bool same = false;
    for (auto _ : state) {
        ZBenchFresh out(c.plain.size());
        Check(state, libdeflate_gzip_decompress(d, c.gz.data(), c.gz.size(), out.data, out.size,
                                                nullptr) == LIBDEFLATE_SUCCESS);
        state.PauseTiming();
        same = out.Equals(c.plain);
        state.ResumeTiming();
    }
    libdeflate_free_decompressor(d);
    Check(state, same);
    Finish(state);
}

void ZstdOurs(benchmark::State& state) {
    const Corpus& c = Data();
    ZBytes out;
    for (auto _ : state)
        out = ZZstdDecompress(c.zst.data(), int32_t(c.zst.size()), 0);
    Check(state, Same(out, c.plain));
    Finish(state);
}

void ZstdPeer(benchmark::State& state) {
    const Corpus& c = Data();
    bool same = false;
    for (auto _ : state) {
        ZBenchFresh out(c.plain.size());
        Check(state, ZSTD_decompress(out.data, out.size, c.zst.data(), c.zst.size()) == out.size);
        state.PauseTiming();
        same = out.Equals(c.plain);
        state.ResumeTiming();
    }
    Check(state, same);
    Finish(state);
}

void BrotliOurs(benchmark::State& state) {
    const Corpus& c = Data();
    ZBytes out;
    for (auto _ : state)
        out = ZBrotliDecompress(c.br.data(), int32_t(c.br.size()), 0);
    Check(state, Same(out, c.plain));
    Finish(state);
}

void BrotliPeer(benchmark::State& state) {
    const Corpus& c = Data();
    bool same = false;
    for (auto _ : state) {
        ZBenchFresh out(c.plain.size());
        size_t size = out.size;
        Check(state, BrotliDecoderDecompress(c.br.size(), c.br.data(), &size, out.data) ==
                         BROTLI_DECODER_RESULT_SUCCESS);
        state.PauseTiming();
        same = out.Equals(c.plain);
        state.ResumeTiming();
    }
    Check(state, same);
    Finish(state);
}

} // namespace

// Goals: inflate >= 1.5 x zlib, zstd >= 0.7 x libzstd, brotli >= 0.8 x libbrotlidec.
// A run is one or two passes over the corpus, so each case is repeated and
// compared on its median.
#define ZORVA_DECODER_CASE(fn, name)                                                               \
    BENCHMARK(fn)->Name(name)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(                   \
        benchmark::kMillisecond)
ZORVA_DECODER_CASE(GzipOurs, "Gzip/ours");
ZORVA_DECODER_CASE(GzipZlib, "Gzip/peer");
ZORVA_DECODER_CASE(GzipOurs, "GzipVsLibdeflate/ours");
ZORVA_DECODER_CASE(GzipLibdeflate, "GzipVsLibdeflate/peer");
ZORVA_DECODER_CASE(ZstdOurs, "Zstd/ours");
ZORVA_DECODER_CASE(ZstdPeer, "Zstd/peer");
ZORVA_DECODER_CASE(BrotliOurs, "Brotli/ours");
ZORVA_DECODER_CASE(BrotliPeer, "Brotli/peer");

ZBENCH_RATIO_MAIN()
