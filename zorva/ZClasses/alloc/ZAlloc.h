// The allocation front end: every allocation of the process goes through
// these functions, served by the calling thread's allocator slot. Sizes are
// unsigned 64-bit; failures return null and never end the process. A block
// must be released on a thread bound to the slot that handed it out.
#pragma once

#include <cstdint>

// Size 0 counts as 1 (a distinct block). Starts the runtime when needed.
void* ZMalloc(uint64_t size);
// Zeroed; null, before anything else, for count <= 0, size 0 or an
// overflowing product.
void* ZCalloc(int32_t count, uint64_t size);
// Null pointer: ZMalloc. Size 0: frees, returns null. On failure the old
// block stays valid.
void* ZRealloc(void* p, uint64_t size);
// Null is ignored; never starts the runtime.
void ZFree(void* p);

// Alignment a power of two, at least 8; release only with ZFreeAligned.
void* ZMallocAligned(uint64_t size, uint64_t alignment);
void ZFreeAligned(void* p);
