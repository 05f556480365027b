/*
 * Builds aligned and zeroed allocation on top of an allocator's own Alloc and Free. An aligned
 * block keeps the address of its real start in the 8 bytes below the returned pointer, where
 * FreeAligned reads it back.
 */
#include "ZAllocator.h"

#include "ZAllocatorSlot.h"
#include "ZThreadLocals.h"

#include <cstring>

// Returns 0 for an empty, overflowing or oversized array, so callers need a single test.
uint64_t ZAllocArraySize(int32_t count, uint64_t size) {
    uint64_t total = 0;
    if (count <= 0 || size == 0) return 0;
    if (__builtin_mul_overflow(uint64_t(count), size, &total)) return 0;
    return total > kZAllocMaxSize ? 0 : total;
}

void* ZAllocator::AllocAligned(uint64_t size, uint64_t alignment) {
    if (alignment < 8 || (alignment & (alignment - 1)) != 0) return nullptr;
    uint64_t n = size ? size : 1;
    if (n > UINT64_MAX - alignment - 8) return nullptr;
    // With alignment 32 and n 10 the total is 49; a block at 0x1008 then gives result 0x1020, with
    // the back pointer at 0x1018.
    uint64_t total = alignment + n + 7;
    if (total > kZAllocMaxSize) return nullptr;
    auto* block = static_cast<uint8_t*>(Alloc(total));
    if (!block) return nullptr;
    // Room for the back pointer below the result is guaranteed by the +7 and
    // the block's own 8-byte alignment.
    uintptr_t result = (uintptr_t(block) + alignment + 7) & ~uintptr_t(alignment - 1);
    void* back = block;
    memcpy(reinterpret_cast<void*>(result - 8), &back, sizeof back);
    return reinterpret_cast<void*>(result);
}

void ZAllocator::FreeAligned(void* p) {
    if (!p) return;
    void* block = nullptr;
    memcpy(&block, static_cast<uint8_t*>(p) - 8, sizeof block);
    Free(block);
}

void* ZAllocator::CallocViaAlloc(int32_t count, uint64_t size) {
    uint64_t total = ZAllocArraySize(count, size);
    if (total == 0) return nullptr;
    void* p = Alloc(total);
    if (p) memset(p, 0, total);
    return p;
}

void ZAllocator::SetThreadSlot(uint32_t slot) {
    // An out-of-range slot is ignored, and the thread keeps the one it had.
    if (slot < kZAllocatorSlotCount) ZThreadLocals::Current().allocatorSlot = slot;
}
