// Reading memory that may not be mapped, for stack walks and crash reports.
// Both calls are async-signal-safe: they ask the kernel to copy, so an
// unmapped or unreadable address fails instead of faulting.
#pragma once

#include <cstddef>

// Copies length bytes from source; false (with dest partly written) when
// any of them cannot be read.
bool ZSysReadMemory(void* dest, const void* source, size_t length);
// Whether every byte of the range can be read; false for an empty range or
// one that wraps around the address space.
bool ZSysMemoryReadable(const void* source, size_t length);
