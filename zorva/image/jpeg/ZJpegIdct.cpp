#include "ZJpegIdct.h"

#include "ZSse2Transpose.h"

namespace {

// sqrt(2) cos(k pi / 16) x 8192.
constexpr int16_t kC4 = 8192, kC2 = 10703, kC6 = 4433;
constexpr int16_t kC1 = 11363, kC3 = 9633, kC5 = 6436, kC7 = 2260;

inline __m128i Pair(int16_t a, int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// Sum of a x ca + b x cb for the four lanes interleaved in lo (and hi).
struct Wide {
    __m128i lo, hi;
};

inline Wide MulAdd(__m128i lo, __m128i hi, __m128i constants) {
    return {_mm_madd_epi16(lo, constants), _mm_madd_epi16(hi, constants)};
}
inline Wide Add(Wide a, Wide b) {
    return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}
inline Wide Sub(Wide a, Wide b) {
    return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}

inline __m128i Descale(Wide v, __m128i bias, __m128i shift) {
    __m128i lo = _mm_sra_epi32(_mm_add_epi32(v.lo, bias), shift);
    __m128i hi = _mm_sra_epi32(_mm_add_epi32(v.hi, bias), shift);
    return _mm_packs_epi32(lo, hi);
}

// Both passes; the rows come back in natural order, saturated to 16 bits
// (not yet clamped to bytes).
void Transform(const int16_t block[64], __m128i r[8]) {
    for (int i = 0; i < 8; i++)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    ZJpegIdctPass(r, 11, 0);
    ZSse2Transpose8x8(r);
    ZJpegIdctPass(r, 18, 128);
    ZSse2Transpose8x8(r);
}

} // namespace

void ZJpegIdctPass(__m128i r[8], int32_t shift, int32_t centre) {
    const __m128i bias = _mm_set1_epi32((centre << shift) + (1 << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(shift);
    __m128i p26l = _mm_unpacklo_epi16(r[2], r[6]), p26h = _mm_unpackhi_epi16(r[2], r[6]);
    __m128i p04l = _mm_unpacklo_epi16(r[0], r[4]), p04h = _mm_unpackhi_epi16(r[0], r[4]);
    __m128i p13l = _mm_unpacklo_epi16(r[1], r[3]), p13h = _mm_unpackhi_epi16(r[1], r[3]);
    __m128i p57l = _mm_unpacklo_epi16(r[5], r[7]), p57h = _mm_unpackhi_epi16(r[5], r[7]);

    Wide a = MulAdd(p04l, p04h, Pair(kC4, kC4));
    Wide b = MulAdd(p04l, p04h, Pair(kC4, -kC4));
    Wide c = MulAdd(p26l, p26h, Pair(kC2, kC6));
    Wide d = MulAdd(p26l, p26h, Pair(kC6, -kC2));
    Wide e0 = Add(a, c), e3 = Sub(a, c), e1 = Add(b, d), e2 = Sub(b, d);

    Wide o0 = Add(MulAdd(p13l, p13h, Pair(kC1, kC3)), MulAdd(p57l, p57h, Pair(kC5, kC7)));
    Wide o1 = Add(MulAdd(p13l, p13h, Pair(kC3, -kC7)), MulAdd(p57l, p57h, Pair(-kC1, -kC5)));
    Wide o2 = Add(MulAdd(p13l, p13h, Pair(kC5, -kC1)), MulAdd(p57l, p57h, Pair(kC7, kC3)));
    Wide o3 = Add(MulAdd(p13l, p13h, Pair(kC7, -kC5)), MulAdd(p57l, p57h, Pair(kC3, -kC1)));

    r[0] = Descale(Add(e0, o0), bias, count);
    r[7] = Descale(Sub(e0, o0), bias, count);
    r[1] = Descale(Add(e1, o1), bias, count);
    r[6] = Descale(Sub(e1, o1), bias, count);
    r[2] = Descale(Add(e2, o2), bias, count);
    r[5] = Descale(Sub(e2, o2), bias, count);
    r[3] = Descale(Add(e3, o3), bias, count);
    r[4] = Descale(Sub(e3, o3), bias, count);
}

void ZJpegIdct8x8(int16_t block[64]) {
    __m128i r[8];
    Transform(block, r);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    for (int i = 0; i < 8; i++) {
        __m128i v = _mm_min_epi16(_mm_max_epi16(r[i], zero), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), v);
    }
}

void ZJpegIdct8x8ToBytes(const int16_t block[64], uint8_t* out, int32_t stride) {
    __m128i r[8];
    Transform(block, r);
    for (int i = 0; i < 8; i += 2) {
        __m128i bytes = _mm_packus_epi16(r[i], r[i + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride * i), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride * (i + 1)),
                         _mm_unpackhi_epi64(bytes, bytes));
    }
}
