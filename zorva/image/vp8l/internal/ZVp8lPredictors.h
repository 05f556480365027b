// The per-pixel arithmetic of the lossless predictors, inline for the row
// loops. Pixels are ARGB; every sum is taken channel by channel.
#pragma once

#include <cstdint>
#include <emmintrin.h>

inline uint32_t ZVp8lAverage2(uint32_t a, uint32_t b) {
    return (((a ^ b) & 0xfefefefeu) >> 1) + (a & b);
}

// Left when the pixel above is nearer the one above-left than the left one
// is, by the sum of absolute channel differences; else top.
inline uint32_t ZVp8lSelect(uint32_t top, uint32_t left, uint32_t topLeft) {
    __m128i tl = _mm_cvtsi32_si128(int32_t(topLeft));
    int32_t toLeft = _mm_cvtsi128_si32(_mm_sad_epu8(_mm_cvtsi32_si128(int32_t(top)), tl));
    int32_t toTop = _mm_cvtsi128_si32(_mm_sad_epu8(_mm_cvtsi32_si128(int32_t(left)), tl));
    return toLeft < toTop ? left : top;
}

inline __m128i ZVp8lWiden(uint32_t p) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(p)), _mm_setzero_si128());
}

inline uint32_t ZVp8lNarrow(__m128i v) {
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// a + b - c per channel, clamped to 0..255.
inline uint32_t ZVp8lClampAddSubtractFull(uint32_t a, uint32_t b, uint32_t c) {
    return ZVp8lNarrow(_mm_sub_epi16(_mm_add_epi16(ZVp8lWiden(a), ZVp8lWiden(b)), ZVp8lWiden(c)));
}

// a + (a - b) / 2 per channel, the division truncating towards zero,
// clamped to 0..255.
inline uint32_t ZVp8lClampAddSubtractHalf(uint32_t a, uint32_t b) {
    __m128i wa = ZVp8lWiden(a);
    __m128i d = _mm_sub_epi16(wa, ZVp8lWiden(b));
    d = _mm_srai_epi16(_mm_add_epi16(d, _mm_srli_epi16(d, 15)), 1);
    return ZVp8lNarrow(_mm_add_epi16(wa, d));
}
