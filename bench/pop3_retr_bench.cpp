// The POP3 client engine reading a 50 MiB RETR reply.
//  RetrSplit: fed in 16 KiB pieces (ours) against fed whole (peer): a ratio
//    of 1 or more shows the piecewise feed costs no re-scanning and no
//    extra copy (goal >= 0.9).
//  RetrFloor: our whole feed (ours) against one memchr + memcpy pass over
//    the same bytes (peer), the least any reader must do; reported only.
#include "ZPOP3Client.h"

#include "ZBenchFloor.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

// Lines of mail text, every 50th starting with a stuffed dot.
const std::string& Reply() {
    static std::string r = [] {
        std::string body;
        std::string line(76, 'm'), dotted = ".." + std::string(74, 'd');
        for (int i = 0; body.size() < 50u * 1024 * 1024; i++)
            body += (i % 50 == 0 ? dotted : line) + "\r\n";
        return "+OK " + std::to_string(body.size()) + " octets\r\n" + body + ".\r\n";
    }();
    return r;
}

void Transaction(ZPOP3Client& c) {
    int consumed = 0;
    c.OnServerData(reinterpret_cast<const uint8_t*>("+OK hi\r\n"), 8, &consumed);
    c.User("u");
    c.OnServerData(reinterpret_cast<const uint8_t*>("+OK\r\n"), 5, &consumed);
    c.Pass("p");
    c.OnServerData(reinterpret_cast<const uint8_t*>("+OK\r\n"), 5, &consumed);
    c.Retr(1);
}

void Feed(benchmark::State& state, size_t piece) {
    const std::string& r = Reply();
    for (auto _ : state) {
        ZPOP3Client c;
        Transaction(c);
        int result = 1, consumed = 0;
        for (size_t at = 0; at < r.size(); at += piece) {
            size_t n = std::min(piece, r.size() - at);
            result =
                c.OnServerData(reinterpret_cast<const uint8_t*>(r.data()) + at, int(n), &consumed);
        }
        if (result != ZPOP3Client::kMultiLine) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(c.Body().Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.size()));
}

void RetrSplitOurs(benchmark::State& state) {
    Feed(state, 16384);
}
void RetrSplitPeer(benchmark::State& state) {
    Feed(state, Reply().size());
}
void RetrFloorOurs(benchmark::State& state) {
    Feed(state, Reply().size());
}

void RetrFloorPeer(benchmark::State& state) {
    ZBenchMemchrCopyFloor(state, Reply());
}

BENCHMARK(RetrSplitOurs)->Name("RetrSplit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RetrSplitPeer)->Name("RetrSplit/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(RetrFloorOurs)->Name("RetrFloor/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RetrFloorPeer)->Name("RetrFloor/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
