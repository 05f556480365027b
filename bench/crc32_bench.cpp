// CRC-32 against zlib's crc32 and libdeflate's libdeflate_crc32 (the fastest
// Debian ships), and Adler-32 against zlib's and libdeflate's adler32.
#include "ZBenchRatio.h"
#include "ZChecksum.h"

#include <libdeflate.h>
#include <vector>
#include <zlib.h>

namespace {

// Computes each checksum over one prepared buffer per size, with a single call per iteration, and
// reports bytes per second. Run builds the buffer outside the timed loop and takes the checksum as
// a lambda, which fits each library's argument types and start value to one pointer-and-size form.
// Both of our functions are registered once per peer, so every peer has a partner of the same
// name.
std::vector<uint8_t> Data(int64_t n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    // 131 is odd, so each run of 256 bytes holds every byte value once.
    for (size_t i = 0; i < v.size(); i++)
        v[i] = uint8_t(i * 131 + 7);
    return v;
}

// Runs `f(data, size)` on a buffer of state.range(0) bytes.
template <typename F>
void Run(benchmark::State& state, F f) {
    auto data = Data(state.range(0));
    for (auto _ : state) {
        // Lets the pointer escape, so the compiler must assume the data may change and cannot
        // compute the checksum once for all iterations.
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(f(data.data(), data.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc_ours(benchmark::State& state) {
    Run(state, [](const uint8_t* p, size_t n) { return ZCrc32Update(p, int32_t(n), 0); });
}
void BM_Crc_zlib(benchmark::State& state) {
    Run(state, [](const uint8_t* p, size_t n) { return uint32_t(crc32(0, p, uInt(n))); });
}
void BM_Crc_libdeflate(benchmark::State& state) {
    Run(state, [](const uint8_t* p, size_t n) { return libdeflate_crc32(0, p, n); });
}
void BM_Adler_ours(benchmark::State& state) {
    // Adler-32 starts from 1, its value for no data, whereas CRC-32 above starts from 0.
    Run(state, [](const uint8_t* p, size_t n) { return ZAdler32(p, int32_t(n), 1); });
}
void BM_Adler_zlib(benchmark::State& state) {
    Run(state, [](const uint8_t* p, size_t n) { return uint32_t(adler32(1, p, uInt(n))); });
}
void BM_Adler_libdeflate(benchmark::State& state) {
    Run(state, [](const uint8_t* p, size_t n) { return libdeflate_adler32(1, p, n); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    // The small sizes mostly show the cost of a call, the large ones the sustained speed.
    for (int n : {16, 64, 256, 1024, 4096, 1 << 20})
        b->Arg(n);
}

} // namespace

BENCHMARK(BM_Crc_ours)->Name("Crc32/zlib/ours")->Apply(Sizes);
BENCHMARK(BM_Crc_zlib)->Name("Crc32/zlib/peer")->Apply(Sizes);
BENCHMARK(BM_Crc_ours)->Name("Crc32/libdeflate/ours")->Apply(Sizes);
BENCHMARK(BM_Crc_libdeflate)->Name("Crc32/libdeflate/peer")->Apply(Sizes);
BENCHMARK(BM_Adler_ours)->Name("Adler32/zlib/ours")->Apply(Sizes);
BENCHMARK(BM_Adler_zlib)->Name("Adler32/zlib/peer")->Apply(Sizes);
BENCHMARK(BM_Adler_ours)->Name("Adler32/libdeflate/ours")->Apply(Sizes);
BENCHMARK(BM_Adler_libdeflate)->Name("Adler32/libdeflate/peer")->Apply(Sizes);

ZBENCH_RATIO_MAIN()
