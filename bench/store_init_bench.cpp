// Opening the mail store on a 50,000-message root (built by
// tools/gen_store_root.py) against a RapidJSON program that reads the same
// index line by line and visits every value. Also reports the memory the
// open store holds.
#include "EMStore.h"
#include "ZBenchRatio.h"
#include "ZBenchStoreRoot.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <rapidjson/document.h>
#include <string>

namespace {

size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_StoreInit_ours(benchmark::State& state) {
    const std::string& root = BenchStoreRoot();
    EMStore::Init(root.c_str()); // the first open rewrites the generated settings file
    EMStore::Shutdown();
    size_t before = HeapInUse();
    for (auto _ : state) {
        state.PauseTiming();
        EMStore::Shutdown();
        malloc_trim(0); // the heap tidied as at a fresh start, outside the timing
        state.ResumeTiming();
        EMStore::Init(root.c_str());
    }
    state.counters["messages"] = EMStore::GetMessageCount();
    state.counters["store_MB"] = double(HeapInUse() - before) / (1 << 20);
    EMStore::Shutdown();
}

// Every value of every line: strings measured, numbers and booleans read.
size_t Visit(const rapidjson::Value& v) {
    size_t n = 0;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const rapidjson::Value& x = m->value;
        if (x.IsString())
            n += x.GetStringLength();
        else if (x.IsBool())
            n += x.GetBool();
        else if (x.IsInt64())
            n += size_t(x.GetInt64());
        else if (x.IsUint64())
            n += size_t(x.GetUint64());
        else if (x.IsNumber())
            n += size_t(x.GetDouble());
    }
    return n;
}

void BM_StoreInit_peer(benchmark::State& state) {
    std::string path = BenchStoreRoot() + "/mail_index.jsonl";
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        size_t visited = 0, lines = 0;
        while (std::getline(in, line)) {
            rapidjson::Document d;
            d.Parse(line.c_str());
            if (!d.IsObject()) continue;
            visited += Visit(d);
            lines++;
        }
        benchmark::DoNotOptimize(visited);
        state.counters["messages"] = double(lines);
    }
}

BENCHMARK(BM_StoreInit_ours)
    ->Name("StoreInit/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_StoreInit_peer)
    ->Name("StoreInit/peer")
    ->Unit(benchmark::kMillisecond)
    ->Apply(ZBenchMedianOfFive);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    RemoveBenchStoreRoot();
    return 0;
}
