// The allocator interface that every allocator slot holds. Nothing here
// raises or ends the process: every failure is a null result.
#pragma once

#include <cstdint>

// Requests above this size fail at every level.
constexpr uint64_t kZAllocMaxSize = uint64_t(1) << 48;

class ZAllocator {
public:
    ZAllocator() = default;
    ZAllocator(const ZAllocator&) = delete;
    ZAllocator& operator=(const ZAllocator&) = delete;
    // Deleting form gives the object's memory back with ZFree.
    virtual ~ZAllocator() = default;

    virtual void* Alloc(uint64_t size) = 0;
    // Null pointer: as Alloc. Size 0: frees, null. On failure the old block stays valid.
    virtual void* Realloc(void* p, uint64_t size) = 0;
    // Zeroed; null for count <= 0, size 0, or a product above kZAllocMaxSize.
    virtual void* Calloc(int32_t count, uint64_t size) = 0;
    // Null is ignored.
    virtual void Free(void* p) = 0;

    // Alignment must be a power of two and at least 8. The underlying block
    // pointer sits in the 8 bytes below the result, so release it only with
    // FreeAligned of the same allocator.
    virtual void* AllocAligned(uint64_t size, uint64_t alignment);
    virtual void FreeAligned(void* p);

    // Binds the calling thread to slot 0, 1 or 2; larger values are ignored.
    static void SetThreadSlot(uint32_t slot);

protected:
    // Calloc over Alloc plus a zero fill, for allocators without a zeroing path.
    void* CallocViaAlloc(int32_t count, uint64_t size);
};

// count × size, or 0 when count <= 0, size is 0 or the product exceeds kZAllocMaxSize.
uint64_t ZAllocArraySize(int32_t count, uint64_t size);
