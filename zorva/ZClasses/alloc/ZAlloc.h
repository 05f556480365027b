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

// A block about to be filled from end to end (a record table or a string
// slab read at start-up). From one large page up it starts on a large-page
// boundary, spans whole large pages and is advised as such, so that the
// system can back all of it with large pages: a block that merely starts
// inside one has its first and last megabytes faulted page by page. Release
// only with ZFreeLargeBlock.
void* ZMallocLargeBlock(uint64_t size);
void ZFreeLargeBlock(void* p);
