// Whole-file and stream reads for benchmark set-up (fixtures, profiles,
// command output), outside the timed loops; an unreadable file gives an
// empty string.
#pragma once

#include <cstdio>
#include <string>

// Everything left in the stream.
inline std::string ZBenchReadStream(FILE* f) {
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

inline std::string ZBenchReadFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return std::string();
    std::string out = ZBenchReadStream(f);
    fclose(f);
    return out;
}
