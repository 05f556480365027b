// Shared main for the benchmarks: runs every case, then prints, for each
// pair named ".../ours..." and ".../peer...", how many times faster ours is
// (peer time / our time; above 1 means ours is faster).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class ZRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\n%-48s %s\n", "case", "peer time / our time");
        for (const auto& [name, ours] : m_times) {
            size_t at = name.find("/ours");
            if (at == std::string::npos) continue;
            std::string peer = name.substr(0, at) + "/peer" + name.substr(at + 5);
            auto it = m_times.find(peer);
            if (it != m_times.end() && ours > 0)
                printf("%-48s %.2f\n", name.c_str(), it->second / ours);
        }
    }

private:
    std::map<std::string, double> m_times;
};

#define ZBENCH_RATIO_MAIN()                                                                        \
    int main(int argc, char** argv) {                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        ZRatioReporter reporter;                                                                   \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                              \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
