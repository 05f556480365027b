// Placeholder front end over glibc until the slot allocators land.
#include "ZAlloc.h"

#include <cstdlib>

void* ZMalloc(uint64_t size) { return malloc(size ? size : 1); }

void* ZCalloc(int32_t count, uint64_t size) {
    if (count <= 0 || size == 0) return nullptr;
    return calloc(uint64_t(count), size);
}

void* ZRealloc(void* p, uint64_t size) {
    if (!p) return ZMalloc(size);
    if (size == 0) {
        free(p);
        return nullptr;
    }
    return realloc(p, size);
}

void ZFree(void* p) { free(p); }
