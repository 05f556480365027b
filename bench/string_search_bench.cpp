// ZString::SearchData against glibc's memmem on text-like, binary and
// adversarial haystacks; the closing table gives memmem's time over ours per
// haystack (above 1: ours is faster).
#include "ZBenchRatio.h"

#include <cstring>
#include <random>
#include <string>

#include "ZString.h"

namespace {

struct Input {
    std::string hay, needle;
};

Input MakeInput(int kind) {
    std::mt19937_64 rng(42);
    Input in;
    switch (kind) {
    case 0: // mail-like text, needle near the end
        for (int i = 0; i < 4096; i++)
            in.hay += "Received: from mail.example.org by mx ";
        in.needle = "Message-ID: <abc@example.org>";
        in.hay += in.needle;
        break;
    case 1: // random bytes, short needle absent
        in.hay.resize(1 << 20);
        for (char& c : in.hay)
            c = char(rng());
        in.needle = "\x01\x02\x03\x04";
        break;
    case 2: // adversarial: first and last bytes match everywhere
        for (int i = 0; i < 16384; i++)
            in.hay += "aaaaaaaaaaaaaaab";
        in.needle = "aaaaaaaXaaaaaaab";
        break;
    default: // long periodic needle
        in.hay = std::string(1 << 20, 'a');
        in.needle = std::string(255, 'a') + "b";
        break;
    }
    return in;
}

const char* const kNames[] = {"text", "random", "adversarial", "periodic"};

void Search(benchmark::State& state, bool ours) {
    Input in = MakeInput(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        if (ours) {
            benchmark::DoNotOptimize(ZString::SearchData(in.hay.data(), int32_t(in.hay.size()),
                                                         in.needle.data(),
                                                         int32_t(in.needle.size())));
        } else {
            benchmark::DoNotOptimize(
                memmem(in.hay.data(), in.hay.size(), in.needle.data(), in.needle.size()));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.hay.size()));
}

void BM_ours(benchmark::State& state) {
    Search(state, true);
}
void BM_memmem(benchmark::State& state) {
    Search(state, false);
}

} // namespace

BENCHMARK(BM_ours)->Name("Search/ours")->DenseRange(0, 3);
BENCHMARK(BM_memmem)->Name("Search/peer")->DenseRange(0, 3);
ZBENCH_RATIO_MAIN()
