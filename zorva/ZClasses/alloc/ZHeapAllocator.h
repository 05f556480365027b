// A general-purpose heap. On Linux every heap is glibc malloc: Create and
// Destroy only switch the object between "has a heap" and "serves null".
#pragma once

#include "ZAllocator.h"

class ZHeapAllocator final : public ZAllocator {
public:
    constexpr ZHeapAllocator() = default;
    ~ZHeapAllocator() override;

    // Flags and sizes describe the heap wanted; glibc manages growth itself,
    // so they are accepted and not enforced. Always true on Linux.
    bool Create(uint32_t flags, uint64_t initialSize, uint64_t maximumSize);
    // Stops serving. Blocks still handed out stay valid: glibc has no
    // private heap to drop, and another thread may still hold them.
    bool Destroy();

    void* Alloc(uint64_t size) override;
    void* Realloc(void* p, uint64_t size) override;
    void* Calloc(int32_t count, uint64_t size) override;
    void Free(void* p) override;

private:
    bool m_hasHeap = false;
};
