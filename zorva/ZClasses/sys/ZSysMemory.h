// Memory services of the platform layer: hints for large blocks, and
// reading memory that may not be mapped (stack walks, crash reports).
#pragma once

#include <cstddef>
#include <cstdint>

// A large block about to be filled from end to end (a record table read at
// start-up, a decoded body): the system may back it with large pages, which
// spares most of the page faults of the first writes. Only a hint: nothing
// happens for blocks under two megabytes or where the system has no such
// pages. A block that is later grown in place or moved keeps the hint.
void ZSysAdviseLargePages(void* block, uint64_t size);
// The size of one large page (a power of two).
uint64_t ZSysLargePageBytes();
// Makes every page of the block present and writable now, its contents
// unchanged, so that the first writes to it do not stop to fault them in.
// The block must be mapped and writable; another thread may write to it
// meanwhile, and threads that map or unmap memory are not held up. False
// for a null or empty block.
bool ZSysPopulate(void* block, uint64_t size);

// The two readers are async-signal-safe: they ask the kernel to copy, so an
// unmapped or unreadable address fails instead of faulting.
//
// Copies length bytes from source; false (with dest partly written) when
// any of them cannot be read.
bool ZSysReadMemory(void* dest, const void* source, size_t length);
// Whether every byte of the range can be read; false for an empty range or
// one that wraps around the address space.
bool ZSysMemoryReadable(const void* source, size_t length);
