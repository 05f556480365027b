// CRC-32 and Adler-32 against zlib's crc32 and adler32.
#include "ZBenchRatio.h"
#include "ZChecksum.h"

#include <vector>
#include <zlib.h>

namespace {

std::vector<uint8_t> Data(int64_t n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (size_t i = 0; i < v.size(); i++)
        v[i] = uint8_t(i * 131 + 7);
    return v;
}

void BM_Crc_ours(benchmark::State& state) {
    auto data = Data(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZCrc32Update(data.data(), int32_t(data.size()), 0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc_peer(benchmark::State& state) {
    auto data = Data(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Adler_ours(benchmark::State& state) {
    auto data = Data(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZAdler32(data.data(), int32_t(data.size()), 1));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Adler_peer(benchmark::State& state) {
    auto data = Data(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(1, data.data(), uInt(data.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_Crc_ours)->Name("Crc32/ours")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc_peer)->Name("Crc32/peer")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Adler_ours)->Name("Adler32/ours")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Adler_peer)->Name("Adler32/peer")->Arg(64)->Arg(4096)->Arg(1 << 20);

ZBENCH_RATIO_MAIN()
