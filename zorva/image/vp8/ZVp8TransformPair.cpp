// The inverse DCT of two side-by-side blocks at once in 16-bit lanes, and
// the addition of residual rows to the prediction. In 16 bits the
// arithmetic equals the 32-bit scalar transform while every coefficient
// is within +-kPairLimit: no intermediate value then passes 32767 (the
// largest, in the second pass, stays below 3.85 * (3.85 * 2048 + 2) + 6).
#include "ZVp8Blocks.h"

#include <cstring>
#include <emmintrin.h>

namespace {

constexpr int16_t kPairLimit = 2048;

// v + v * 20091 / 65536 and v * 35468 / 65536, rounded down as the scalar
// products shifted by 16; 35468 is taken as 65536 - 30068.
inline __m128i MulCos(__m128i v) {
    return _mm_add_epi16(v, _mm_mulhi_epi16(v, _mm_set1_epi16(20091)));
}

inline __m128i MulSin(__m128i v) {
    return _mm_add_epi16(v, _mm_mulhi_epi16(v, _mm_set1_epi16(-30068)));
}

// One pass of the transform down the lanes of four registers.
[[gnu::always_inline]] inline void Butterfly(const __m128i x[4], __m128i out[4]) {
    __m128i a = _mm_add_epi16(x[0], x[2]), b = _mm_sub_epi16(x[0], x[2]);
    __m128i c = _mm_sub_epi16(MulSin(x[1]), MulCos(x[3]));
    __m128i d = _mm_add_epi16(MulCos(x[1]), MulSin(x[3]));
    out[0] = _mm_add_epi16(a, d);
    out[1] = _mm_add_epi16(b, c);
    out[2] = _mm_sub_epi16(b, c);
    out[3] = _mm_sub_epi16(a, d);
}

// Transposes the 4 x 4 block in lanes 0-3 of the four registers and the
// one in lanes 4-7.
[[gnu::always_inline]] inline void Transpose(const __m128i x[4], __m128i out[4]) {
    __m128i a0 = _mm_unpacklo_epi16(x[0], x[1]), a1 = _mm_unpacklo_epi16(x[2], x[3]);
    __m128i b0 = _mm_unpackhi_epi16(x[0], x[1]), b1 = _mm_unpackhi_epi16(x[2], x[3]);
    __m128i a01 = _mm_unpacklo_epi32(a0, a1), a23 = _mm_unpackhi_epi32(a0, a1);
    __m128i b01 = _mm_unpacklo_epi32(b0, b1), b23 = _mm_unpackhi_epi32(b0, b1);
    out[0] = _mm_unpacklo_epi64(a01, b01);
    out[1] = _mm_unpackhi_epi64(a01, b01);
    out[2] = _mm_unpacklo_epi64(a23, b23);
    out[3] = _mm_unpackhi_epi64(a23, b23);
}

__m128i Load4(const int16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The residual rows of the pair in `rows`; false past the exact range.
[[gnu::always_inline]] inline bool ResidualRows(const int16_t in[32], __m128i rows[4]) {
    __m128i x[4], out[4];
    __m128i zero = _mm_setzero_si128(), limit = _mm_set1_epi16(kPairLimit), outside = zero;
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; k++) {
        x[k] = _mm_unpacklo_epi64(Load4(in + 4 * k), Load4(in + 16 + 4 * k));
        outside = _mm_or_si128(outside, _mm_cmpgt_epi16(x[k], limit));
        outside = _mm_or_si128(outside, _mm_cmplt_epi16(x[k], _mm_sub_epi16(zero, limit)));
    }
    if (_mm_movemask_epi8(outside)) return false;
    Butterfly(x, out);
    Transpose(out, x);
    Butterfly(x, out);
    __m128i round = _mm_set1_epi16(4);
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; k++)
        out[k] = _mm_srai_epi16(_mm_add_epi16(out[k], round), 3);
    Transpose(out, rows);
    return true;
}

// Adds rows of 8 residuals to 8 x 4 pixels, saturating, then clamping in
// the pack.
[[gnu::always_inline]] inline void AddRows8(const __m128i rows[4], uint8_t* dst, int32_t stride) {
    __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int32_t r = 0; r < 4; r++, dst += stride) {
        __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
        __m128i sum = _mm_adds_epi16(_mm_unpacklo_epi8(p, zero), rows[r]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    }
}

} // namespace

bool ZVp8InverseDctPair(const int16_t in[32], int16_t residual[4][8]) {
    __m128i rows[4];
    if (!ResidualRows(in, rows)) return false;
#pragma GCC unroll 4
    for (int32_t r = 0; r < 4; r++)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(residual[r]), rows[r]);
    return true;
}

bool ZVp8AddInverseDctPair(const int16_t in[32], uint8_t* dst, int32_t stride) {
    __m128i rows[4];
    if (!ResidualRows(in, rows)) return false;
    AddRows8(rows, dst, stride);
    return true;
}

void ZVp8AddDcPair(int32_t first, int32_t second, uint8_t* dst, int32_t stride) {
    __m128i dc = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t((first + 4) >> 3)),
                                    _mm_set1_epi16(int16_t((second + 4) >> 3)));
    __m128i rows[4] = {dc, dc, dc, dc};
    AddRows8(rows, dst, stride);
}

void ZVp8AddResidual(const int16_t* residual, int32_t residualStride, int32_t width, uint8_t* dst,
                     int32_t stride) {
    __m128i rows[4];
#pragma GCC unroll 4
    for (int32_t r = 0; r < 4; r++)
        rows[r] =
            width == 8
                ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + r * residualStride))
                : Load4(residual + r * residualStride);
    if (width == 8) return AddRows8(rows, dst, stride);
    __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int32_t r = 0; r < 4; r++, dst += stride) {
        int32_t four;
        memcpy(&four, dst, 4);
        __m128i sum = _mm_adds_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), rows[r]);
        four = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
        memcpy(dst, &four, 4);
    }
}
