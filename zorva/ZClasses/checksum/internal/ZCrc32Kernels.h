// The CRC-32 kernels behind ZCrc32Update. They work on the raw register
// (the caller inverts before and after) so they can be chained.
#pragma once

#include <cstddef>
#include <cstdint>

// Table path: any length.
uint32_t ZCrc32Slice8(uint32_t state, const uint8_t* p, size_t n);

// Carry-less multiply path, for processors with PCLMULQDQ and SSE4.1:
// n >= kZCrc32ClmulMin; consumes all n bytes and returns the register.
constexpr size_t kZCrc32ClmulMin = 16;
uint32_t ZCrc32Clmul(uint32_t state, const uint8_t* p, size_t n);
