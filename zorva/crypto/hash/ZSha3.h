// One-shot SHA-3 and SHAKE over the Keccak sponge.
//
// A null output does nothing; a negative length, or null data with a positive
// length, zero-fills the output. Null data with length 0 is the empty message.
#pragma once

#include <cstdint>

namespace ZSha3 {

void Sha256(const void* data, int32_t length, uint8_t out[32]);
void Sha512(const void* data, int32_t length, uint8_t out[64]);
// Nothing happens for an output length of 0 or less.
void Shake256(const void* data, int32_t length, void* out, int32_t outLength);

} // namespace ZSha3
