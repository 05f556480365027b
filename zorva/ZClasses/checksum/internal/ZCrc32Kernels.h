// The CRC-32 kernels behind ZCrc32Update.
#pragma once

#include <cstddef>
#include <cstdint>

// Table path: any length. Works on the raw register (the caller inverts
// before and after) so it can be chained.
uint32_t ZCrc32Slice8(uint32_t state, const uint8_t* p, size_t n);

// Carry-less multiply path, for processors with PCLMULQDQ, SSSE3 and SSE4.1:
// n >= kZCrc32ClmulMin; consumes all n bytes. It takes and returns the
// inverted value as ZCrc32Update does, so that call ends in a jump.
constexpr size_t kZCrc32ClmulMin = 16;
uint32_t ZCrc32ClmulUpdate(uint32_t crc, const uint8_t* p, size_t n);
// The same kernel in the VEX encoding, for processors with AVX2 besides.
uint32_t ZCrc32ClmulAvx2Update(uint32_t crc, const uint8_t* p, size_t n);

// Both on the raw register, like the table path.
inline uint32_t ZCrc32Clmul(uint32_t state, const uint8_t* p, size_t n) {
    return ~ZCrc32ClmulUpdate(~state, p, n);
}
inline uint32_t ZCrc32ClmulAvx2(uint32_t state, const uint8_t* p, size_t n) {
    return ~ZCrc32ClmulAvx2Update(~state, p, n);
}
