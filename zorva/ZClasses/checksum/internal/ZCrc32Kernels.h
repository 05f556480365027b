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

// The same over 512-bit registers, for processors with VPCLMULQDQ and
// AVX-512 (F, VL) besides: n >= kZCrc32WideMin.
constexpr size_t kZCrc32WideMin = 64;
uint32_t ZCrc32ClmulWide(uint32_t state, const uint8_t* p, size_t n);
