// ZSMTPClient::BuildBody on a 64 MiB message (ours) against copying it into
// a new buffer with memcpy (peer), the least a DATA body can cost; the goal
// is a ratio of at least 0.3.
#include "ZSMTPClient.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Mail text with CR LF lines, a dot line now and then and a few bare LFs.
const std::string& Message() {
    static std::string m = [] {
        std::string text;
        std::string line(76, 'x'), dotted = "." + std::string(40, 'd');
        for (int i = 0; text.size() < 64u * 1024 * 1024 - 100; i++)
            text += (i % 50 == 0 ? dotted : line) + (i % 1000 == 0 ? "\n" : "\r\n");
        return text;
    }();
    return m;
}

void BodyOurs(benchmark::State& state) {
    const std::string& m = Message();
    for (auto _ : state) {
        ZBytes body =
            ZSMTPClient::BuildBody(reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size()));
        if (body.Size() < int32_t(m.size())) state.SkipWithError("not built");
        benchmark::DoNotOptimize(body.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.size()));
}

void BodyPeer(benchmark::State& state) {
    const std::string& m = Message();
    for (auto _ : state) {
        char* copy = static_cast<char*>(malloc(m.size() + 5));
        memcpy(copy, m.data(), m.size());
        benchmark::DoNotOptimize(copy);
        free(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.size()));
}

BENCHMARK(BodyOurs)->Name("BuildBody/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BodyPeer)->Name("BuildBody/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
