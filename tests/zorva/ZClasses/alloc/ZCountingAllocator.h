// A parent allocator for tests: serves from glibc and counts what it hands
// out, so a test can tell which requests reached the parent.
#pragma once

#include "ZAllocator.h"

#include <atomic>
#include <cstdlib>

class ZCountingAllocator final : public ZAllocator {
public:
    // Atomic: the size-class stress test shares one parent between threads.
    std::atomic<int> allocs{0}, frees{0}, reallocs{0};
    bool failAll = false;

    void* Alloc(uint64_t size) override {
        if (failAll) return nullptr;
        allocs++;
        return malloc(size ? size : 1);
    }
    void* Realloc(void* p, uint64_t size) override {
        reallocs++;
        return realloc(p, size);
    }
    void* Calloc(int32_t count, uint64_t size) override { return CallocViaAlloc(count, size); }
    void Free(void* p) override {
        if (!p) return;
        frees++;
        free(p);
    }
    int Live() const { return allocs - frees; }
};
