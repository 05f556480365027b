// The three process-wide allocator slots. Each thread allocates from the
// slot named in its ZThreadLocals (0 for every thread unless changed), and a
// block must go back through the slot that handed it out.
//   slot 0: ZHeapAllocator in static storage
//   slot 1: a second ZHeapAllocator
//   slot 2: ZSizeClassAllocator over slot 0
#pragma once

#include "ZAllocator.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t kZAllocatorSlotCount = 3;

struct ZAllocatorSlot {
    std::atomic<ZAllocator*> allocator;

    // The slot's allocator; null before the runtime start or for a bad index.
    static ZAllocator* Get(uint32_t slot);
    // Start steps, run by ZRuntime::Init on the starting thread only.
    static void ClearAll();
    // Builds the allocators when slot 0 or slot 2 is empty.
    static void BuildAll();
};

extern ZAllocatorSlot gZAllocatorSlots[kZAllocatorSlotCount];

inline ZAllocator* ZAllocatorSlot::Get(uint32_t slot) {
    if (slot >= kZAllocatorSlotCount) return nullptr;
    return gZAllocatorSlots[slot].allocator.load(std::memory_order_acquire);
}
