// SHA-1: block compression and one-shots. The chaining state is five words
// as big-endian bytes (20), the digest's own order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZSha1 {

// A null output does nothing; a negative length, or null data with a
// positive length, zero-fills it.
void Hash(const void* data, int32_t length, uint8_t out[20]);
// The same over a 64-bit length: null data with a non-zero length zero-fills.
void HashData(const void* data, uint64_t length, uint8_t out[20]);

// Compression of consecutive 64-byte blocks, on the SHA extensions when
// ZCpu::HasShaNi says so; null or count 0 does nothing.
void CompressBlocks(const uint8_t* blocks, size_t count, uint8_t state[20]);
void CompressBlock(const uint8_t* block, uint8_t* state);
void CompressBlocksPortable(const uint8_t* blocks, size_t count, uint8_t state[20]);
// Needs ZCpu::HasShaNi.
void CompressBlocksShaNi(const uint8_t* blocks, size_t count, uint8_t state[20]);

} // namespace ZSha1
