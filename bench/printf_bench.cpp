// The printf engine against glibc's snprintf on log-line, integer and double
// formats, both into a caller buffer; the closing table gives glibc's time
// over ours per format (above 1: ours is faster). %g is measured against
// glibc's %.17g, the nearest form that also reads back exactly.
#include "ZBenchRatio.h"

#include <cstdio>

#include "ZPrintf.h"

namespace {

enum Kind { kLogLine, kIntegers, kFixed, kShortest };
const char* const kNames[] = {"log line", "integers", "%.3f", "%g vs %.17g"};

int RenderOurs(char* out, int kind, int i) {
    switch (kind) {
    case kLogLine:
        return ZSnPrintf(out, 256, "[%s] %s:%d %s", "I", "ZHttpClient.cpp", 120 + i,
                         "connection reused");
    case kIntegers:
        return ZSnPrintf(out, 256, "%d %u %08x %lld", i, 4000000000u + unsigned(i), i * 7919,
                         -1234567890123ll * i);
    case kFixed:
        return ZSnPrintf(out, 256, "%.3f", 1234.56789 * i);
    default:
        return ZSnPrintf(out, 256, "%g", 0.1 * i);
    }
}

int RenderGlibc(char* out, int kind, int i) {
    switch (kind) {
    case kLogLine:
        return snprintf(out, 256, "[%s] %s:%d %s", "I", "ZHttpClient.cpp", 120 + i,
                        "connection reused");
    case kIntegers:
        return snprintf(out, 256, "%d %u %08x %lld", i, 4000000000u + unsigned(i), i * 7919,
                        -1234567890123ll * i);
    case kFixed:
        return snprintf(out, 256, "%.3f", 1234.56789 * i);
    default:
        return snprintf(out, 256, "%.17g", 0.1 * i);
    }
}

void Render(benchmark::State& state, bool ours) {
    int kind = int(state.range(0));
    state.SetLabel(kNames[kind]);
    char out[256];
    int i = 0;
    for (auto _ : state) {
        int n = ours ? RenderOurs(out, kind, ++i) : RenderGlibc(out, kind, ++i);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}

void BM_ours(benchmark::State& state) {
    Render(state, true);
}
void BM_snprintf(benchmark::State& state) {
    Render(state, false);
}

} // namespace

BENCHMARK(BM_ours)->Name("Format/ours")->DenseRange(0, 3);
BENCHMARK(BM_snprintf)->Name("Format/peer")->DenseRange(0, 3);
ZBENCH_RATIO_MAIN()
