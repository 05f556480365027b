/*
 * Passes requests to the C library heap behind the m_hasHeap gate: before Create sets it and after
 * Destroy clears it, allocations return null and Free does nothing.
 */
#include "ZHeapAllocator.h"

#include <cstdlib>

ZHeapAllocator::~ZHeapAllocator() {
    Destroy();
}

bool ZHeapAllocator::Create(uint32_t, uint64_t, uint64_t) {
    m_hasHeap = true;
    return true;
}

bool ZHeapAllocator::Destroy() {
    m_hasHeap = false;
    return true;
}

void* ZHeapAllocator::Alloc(uint64_t size) {
    if (!m_hasHeap || size > kZAllocMaxSize) return nullptr;
    // malloc(0) may return null, which callers would read as a failure, so a zero size asks for
    // one byte.
    return malloc(size ? size : 1);
}

void* ZHeapAllocator::Calloc(int32_t count, uint64_t size) {
    if (!m_hasHeap || ZAllocArraySize(count, size) == 0) return nullptr;
    return calloc(uint64_t(count), size);
}

void* ZHeapAllocator::Realloc(void* p, uint64_t size) {
    if (!m_hasHeap) return nullptr;
    if (!p) return Alloc(size);
    if (size == 0) {
        free(p);
        return nullptr;
    }
    if (size > kZAllocMaxSize) return nullptr;
    return realloc(p, size);
}

void ZHeapAllocator::Free(void* p) {
    if (m_hasHeap && p) free(p);
}
