// The 8 x 8 integer inverse DCT of the JPEG decoders: 13-bit fixed-point
// constants, two separable passes of SSE2 16-bit multiply-adds (x86-64
// always has SSE2, so there is no other path).
#pragma once

#include <emmintrin.h>

#include <cstdint>

// 64 dequantised coefficients in natural (row-major) order in; the 64
// samples 0..255 of the block out, in place.
void ZJpegIdct8x8(int16_t block[64]);
// The same transform with the samples stored as 8 rows of 8 bytes, `stride`
// bytes apart.
void ZJpegIdct8x8ToBytes(const int16_t block[64], uint8_t* out, int32_t stride);
// One 1-D pass down all eight columns at once (one column per lane):
// y_k = (e_k + o_k + bias) >> shift, y_7-k = (e_k - o_k + bias) >> shift,
// bias = (centre << shift) + (1 << (shift - 1)), packed with signed
// saturation. The first pass uses shift 11, centre 0; the second shift 18,
// centre 128 (the level shift).
void ZJpegIdctPass(__m128i rows[8], int32_t shift, int32_t centre);
