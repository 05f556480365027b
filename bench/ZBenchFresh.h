// A peer's output buffer for one run: fresh and untouched, as ours is, and
// with the large-page hint our decoders give a large output, so both sides
// pay the same for first writes to new memory.
#pragma once

#include "ZSysMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

struct ZBenchFresh {
    explicit ZBenchFresh(size_t n) : size(n), data(static_cast<uint8_t*>(malloc(n))) {
        ZSysAdviseLargePages(data, n);
    }
    ~ZBenchFresh() { free(data); }
    ZBenchFresh(const ZBenchFresh&) = delete;
    ZBenchFresh& operator=(const ZBenchFresh&) = delete;
    bool Equals(const std::vector<uint8_t>& want) const {
        return want.size() == size && memcmp(data, want.data(), size) == 0;
    }
    size_t size;
    uint8_t* data;
};
