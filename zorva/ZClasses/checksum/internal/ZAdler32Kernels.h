// The Adler-32 kernels behind ZAdler32. Each takes the running value and
// returns it updated, so they can be chained.
#pragma once

#include <cstddef>
#include <cstdint>

// The plain path: any length.
uint32_t ZAdler32Plain(uint32_t adler, const uint8_t* p, size_t n);

// Vector paths, for processors with SSSE3 or AVX2: they consume n rounded
// down to a multiple of kZAdler32VectorStep and leave the rest to the plain path.
constexpr size_t kZAdler32VectorStep = 32;
uint32_t ZAdler32Ssse3(uint32_t adler, const uint8_t* p, size_t n);
uint32_t ZAdler32Avx2(uint32_t adler, const uint8_t* p, size_t n);
