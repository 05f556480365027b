// PNG decoding to RGBA, ours against libpng, on 12-megapixel RGB, RGBA and
// palette pictures written by libpng; the inflate step alone against zlib.
// Each side writes a fresh output per run, with the same large-page hint.
#include "ZBenchFresh.h"
#include "ZBenchRatio.h"
#include "ZInflate.h"
#include "ZPngFile.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes three PNG files in memory with libpng's simplified API and times whole decodes and bare
// inflation on them. File encodes each kind on first use and keeps it, and the benchmark argument
// picks the kind. The decode pair starts from the file bytes, while the inflate pair starts from
// the compressed stream that Idat extracts before the timed loop.
constexpr int kWidth = 4000, kHeight = 3000;

// Gradients with a little noise: filters matter, the stream compresses
// moderately, as with screenshots and rendered pictures.
std::vector<uint8_t> Picture(int channels) {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * channels);
    uint32_t seed = 12345;
    size_t i = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            for (int c = 0; c < channels; c++) {
                seed = seed * 1103515245 + 12345;
                // Each channel has its own slope, so channels differ. At x = 70, y = 50 channel 0
                // is 30 + 20 plus noise of 0 to 15, channel 2 is 50 + 40 plus the same range. Sums
                // above 255 wrap, which makes sharp edges in the gradients.
                px[i++] = uint8_t((x * (3 + c) / 7 + y * (2 + c) / 5 + (seed >> 28)) & 255);
            }
    return px;
}

std::string Encode(png_uint_32 format, const std::vector<uint8_t>& px,
                   const png_color* map = nullptr, int entries = 0) {
    png_image image;
    // The simplified API needs its unused fields zeroed and the version set before the first call.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = format;
    image.colormap_entries = png_uint_32(entries);
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second call writes into a
    // string of that size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, map);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, &out[0], &size, 0, px.data(), 0, map);
    out.resize(size);
    return out;
}

const std::string& File(int kind) {
    static std::string files[3];
    if (files[kind].empty()) {
        if (kind == 0) files[0] = Encode(PNG_FORMAT_RGB, Picture(3));
        if (kind == 1) files[1] = Encode(PNG_FORMAT_RGBA, Picture(4));
        if (kind == 2) {
            // The one-channel picture serves as palette indices. They can take any byte value, so
            // the map needs all 256 entries.
            std::vector<uint8_t> idx = Picture(1);
            std::vector<png_color> map(256);
            for (int i = 0; i < 256; i++)
                map[size_t(i)] = png_color{png_byte(i), png_byte(255 - i), png_byte(i * 7)};
            files[2] = Encode(PNG_FORMAT_RGB_COLORMAP, idx, map.data(), 256);
        }
    }
    return files[kind];
}

void Ours(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    for (auto _ : state) {
        ZPngFile png;
        ZBytes px;
        png.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()));
        if (!png.DecodeRgba(&px)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px.Data());
    }
}

void Peer(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    for (auto _ : state) {
        ZBenchFresh px(size_t(kWidth) * kHeight * 4);
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, f.data(), f.size());
        // The begin call fills in the format found in the file. Setting it afterwards, and before
        // the finish call, asks libpng to convert to RGBA, including the palette lookup for kind
        // 2.
        image.format = PNG_FORMAT_RGBA;
        // The finish call also releases libpng's read state, whether it succeeds or not, so no
        // separate free follows.
        if (!png_image_finish_read(&image, nullptr, px.data, 0, nullptr))
            state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(px.data);
    }
}

// The zlib stream of the IDAT chunks, joined.
std::string Idat(const std::string& f) {
    ZPngFile png;
    png.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()));
    std::string z;
    // PNG may split the zlib stream between IDAT chunks at any byte, so the pieces must be
    // appended in file order before inflating.
    for (int32_t i = 0; i < png.ChunkCount(); i++)
        if (memcmp(png.Chunk(i).type, "IDAT", 4) == 0)
            z.append(reinterpret_cast<const char*>(png.Chunk(i).data.Data()),
                     size_t(png.Chunk(i).data.Size()));
    return z;
}

void InflateOurs(benchmark::State& state) {
    std::string z = Idat(File(int(state.range(0))));
    for (auto _ : state) {
        ZBytes out = ZInflateZlib(z.data(), int32_t(z.size()), 0);
        benchmark::DoNotOptimize(out.Data());
    }
}

void InflatePeer(benchmark::State& state) {
    std::string z = Idat(File(int(state.range(0))));
    // Inflated PNG rows carry one filter byte each. RGBA needs 3000 x (4 x 4000 + 1) = 48,003,000
    // bytes, and this room of 60,003,000 holds that as well as the smaller kinds.
    const size_t room = size_t(kWidth) * kHeight * 5 + kHeight;
    for (auto _ : state) {
        ZBenchFresh out(room);
        // uncompress reads the capacity from this variable and overwrites it with the length
        // produced, so it is set again for each run.
        uLongf size = uLongf(room);
        if (uncompress(out.data, &size, reinterpret_cast<const Bytef*>(z.data()),
                       uLong(z.size())) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data);
    }
}

// 0 RGB, 1 RGBA, 2 palette.
BENCHMARK(Ours)->Name("png_decode/ours")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("png_decode/peer")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateOurs)
    ->Name("png_inflate/ours")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
// The arguments must match those of the other inflate benchmark, so that both sides inflate the
// same streams.
BENCHMARK(InflatePeer)
    ->Name("png_inflate/peer")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
