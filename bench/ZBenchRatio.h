// Shared main for the benchmarks: runs every case, then prints, for each
// pair of cases whose names differ only in the side marker (ours / peer),
// how many times faster ours is: peer CPU time / our CPU time, so above 1
// means ours is faster. CPU time is steadier than wall time on a busy machine;
// cases measured on the wall clock (UseRealTime, e.g. waits between threads;
// UseManualTime, e.g. work done in other processes) are compared on the wall
// clock. A case run with repetitions is compared on the median of its
// repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class ZRatioReporter : public benchmark::ConsoleReporter {
public:
    ZRatioReporter(const char* oursMarker, const char* peerMarker)
        : m_ours(oursMarker), m_peer(peerMarker) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // A repeated case is compared on its median, under its own name.
            bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") continue;
            const std::string name = aggregate ? r.run_name.str() : r.benchmark_name();
            bool wall = name.find("/real_time") != std::string::npos ||
                        name.find("/manual_time") != std::string::npos;
            m_times[name] = wall ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\n%-48s %s\n", "case", "peer time / our time");
        for (const auto& [name, ours] : m_times) {
            size_t at = name.find(m_ours);
            if (at == std::string::npos) continue;
            std::string peer = name;
            peer.replace(at, m_ours.size(), m_peer);
            auto it = m_times.find(peer);
            if (it != m_times.end() && ours > 0)
                printf("%-48s %.2f\n", name.c_str(), it->second / ours);
        }
    }

private:
    std::string m_ours, m_peer;
    std::map<std::string, double> m_times;
};

// For Apply(): five runs of the case, reported as aggregates only, so that
// its ratio compares medians (one run swings with the disk, the page cache
// and the machine's other work).
inline void ZBenchMedianOfFive(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true);
}

// main() pairing "<x>/ours<y>" with "<x>/peer<y>", or with the given markers.
#define ZBENCH_RATIO_MAIN_WITH(oursMarker, peerMarker)                                             \
    int main(int argc, char** argv) {                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        ZRatioReporter reporter(oursMarker, peerMarker);                                           \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                              \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
#define ZBENCH_RATIO_MAIN() ZBENCH_RATIO_MAIN_WITH("/ours", "/peer")
