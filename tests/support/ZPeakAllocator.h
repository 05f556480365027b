// An allocator for slot 1 (see ZSlotOverride.h) that serves from glibc and
// records the most bytes live at once, for peak-memory checks.
#pragma once

#include "ZAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>

class ZPeakAllocator final : public ZAllocator {
public:
    int64_t live = 0, peak = 0;
    void* Alloc(uint64_t size) override { return Track(malloc(size ? size : 1)); }
    void* Realloc(void* p, uint64_t size) override {
        if (p) live -= int64_t(malloc_usable_size(p));
        return Track(realloc(p, size));
    }
    void* Calloc(int32_t count, uint64_t size) override {
        return Track(calloc(size_t(count), size));
    }
    void Free(void* p) override {
        if (!p) return;
        live -= int64_t(malloc_usable_size(p));
        free(p);
    }

private:
    void* Track(void* p) {
        if (p) live += int64_t(malloc_usable_size(p));
        if (live > peak) peak = live;
        return p;
    }
};
