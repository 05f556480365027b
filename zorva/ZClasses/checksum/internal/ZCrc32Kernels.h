// The CRC-32 kernels behind ZCrc32Update. They work on the raw register
// (the caller inverts before and after) so they can be chained.
#pragma once

#include <cstddef>
#include <cstdint>

// Table path: any length.
uint32_t ZCrc32Slice8(uint32_t state, const uint8_t* p, size_t n);

// Carry-less multiply path, for processors with PCLMULQDQ: n >= 64;
// consumes n rounded down to a multiple of 16 and returns the register.
constexpr size_t kZCrc32FoldMin = 64;
uint32_t ZCrc32Fold(uint32_t state, const uint8_t* p, size_t n);
