// The IMAP client engine reading a 50 MiB FETCH response.
//  FetchSplit: fed in 16 KiB pieces (ours) against fed whole (peer): a
//    ratio near 1 shows the piecewise feed costs no re-scanning (goal >= 0.9).
//  FetchFloor: our whole feed (ours) against one memchr + memcpy pass over
//    the same bytes (peer), the least any reader must do; reported only.
#include "ZIMAPClient.h"

#include "ZBenchFloor.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

const std::string& Response() {
    static std::string r = [] {
        std::string body;
        std::string line(76, 'm');
        while (body.size() < 50u * 1024 * 1024)
            body += line + "\r\n";
        return "* 1 FETCH (UID 9 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body +
               ")\r\nA003 OK FETCH completed\r\n";
    }();
    return r;
}

void Selected(ZIMAPClient& c) {
    int consumed = 0;
    c.OnServerData(reinterpret_cast<const uint8_t*>("* OK hi\r\n"), 9, &consumed);
    c.Login("u", "p");
    c.OnServerData(reinterpret_cast<const uint8_t*>("A001 OK\r\n"), 9, &consumed);
    c.Select("INBOX");
    c.OnServerData(reinterpret_cast<const uint8_t*>("A002 OK\r\n"), 9, &consumed);
    c.Fetch("1", "(UID BODY[])");
}

void Feed(benchmark::State& state, size_t piece) {
    const std::string& r = Response();
    for (auto _ : state) {
        ZIMAPClient c;
        Selected(c);
        int result = 1, consumed = 0;
        for (size_t at = 0; at < r.size(); at += piece) {
            size_t n = std::min(piece, r.size() - at);
            result =
                c.OnServerData(reinterpret_cast<const uint8_t*>(r.data()) + at, int(n), &consumed);
        }
        if (result != ZIMAPClient::kOk || c.UntaggedCount() != 1) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(c.UntaggedLine(0).CStr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.size()));
}

void FetchSplitOurs(benchmark::State& state) {
    Feed(state, 16384);
}
void FetchSplitPeer(benchmark::State& state) {
    Feed(state, Response().size());
}
void FetchFloorOurs(benchmark::State& state) {
    Feed(state, Response().size());
}

void FetchFloorPeer(benchmark::State& state) {
    ZBenchMemchrCopyFloor(state, Response());
}

BENCHMARK(FetchSplitOurs)->Name("FetchSplit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FetchSplitPeer)->Name("FetchSplit/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(FetchFloorOurs)->Name("FetchFloor/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FetchFloorPeer)->Name("FetchFloor/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
