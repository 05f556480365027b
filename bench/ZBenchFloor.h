// The least a reader of line-based protocol data must do: one memchr pass
// for the line ends and one memcpy of the bytes. Benchmarks of the mail
// engines report their whole feed against it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

inline void ZBenchMemchrCopyFloor(benchmark::State& state, const std::string& data) {
    std::string copy(data.size(), '\0');
    for (auto _ : state) {
        size_t lines = 0;
        const char* end = data.data() + data.size();
        for (const char* p = data.data();
             (p = static_cast<const char*>(memchr(p, '\n', size_t(end - p)))); p++)
            lines++;
        memcpy(copy.data(), data.data(), data.size());
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
