// MD5 compression, kept for HMAC-MD5 (CRAM-MD5) only: there is no MD5
// one-shot. The state is four 32-bit words in host order (16 bytes), which
// is MD5's digest byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZMd5 {

// Compression of consecutive 64-byte blocks; null or count 0 does nothing.
void CompressBlocks(const uint8_t* blocks, size_t count, uint8_t state[16]);
void CompressBlock(const uint8_t* block, uint8_t* state);

} // namespace ZMd5
