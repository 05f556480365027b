// Whole-file reads for benchmark set-up (fixtures, profiles), outside the
// timed loops; an unreadable file gives an empty string.
#pragma once

#include <cstdio>
#include <string>

inline std::string ZBenchReadFile(const char* path) {
    std::string out;
    FILE* f = fopen(path, "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}
