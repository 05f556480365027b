/*
 * Computes the 8 x 8 inverse DCT with SSE2, eight columns at a time. A pass works down the lanes,
 * so the block is transposed between the two passes and comes out with columns in the registers.
 * The two entry points share that core and differ in how they clamp, transpose back and store. The
 * passes must run in order, with shifts 11 and 18.
 */
#include "ZJpegIdct.h"

#include "ZSse2Transpose.h"

namespace {

// sqrt(2) cos(k pi / 16) x 8192.
constexpr int16_t kC4 = 8192, kC2 = 10703, kC6 = 4433;
constexpr int16_t kC1 = 11363, kC3 = 9633, kC5 = 6436, kC7 = 2260;

// Puts a in the even lanes and b in the odd ones, matching the order in which unpacklo and
// unpackhi interleave two rows, so that madd yields x * a + y * b.
inline __m128i Pair(int16_t a, int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// Sum of a x ca + b x cb for the four lanes interleaved in lo (and hi).
struct Wide {
    // Products need 32 bits, so the eight 16-bit lanes become two registers, low four and high
    // four.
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
    // The bias holds the rounding half and the level shift, so a single addition does both before
    // the arithmetic shift.
    __m128i lo = _mm_sra_epi32(_mm_add_epi32(v.lo, bias), shift);
    __m128i hi = _mm_sra_epi32(_mm_add_epi32(v.hi, bias), shift);
    return _mm_packs_epi32(lo, hi);
}

// One pass; inlined where it runs with constant shifts, so they become
// immediates and the rows stay in registers.
__attribute__((always_inline)) inline void Pass(__m128i r[8], int32_t shift, int32_t centre) {
    const __m128i bias = _mm_set1_epi32((centre << shift) + (1 << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(shift);
    __m128i p26l = _mm_unpacklo_epi16(r[2], r[6]), p26h = _mm_unpackhi_epi16(r[2], r[6]);
    __m128i p04l = _mm_unpacklo_epi16(r[0], r[4]), p04h = _mm_unpackhi_epi16(r[0], r[4]);
    __m128i p13l = _mm_unpacklo_epi16(r[1], r[3]), p13h = _mm_unpackhi_epi16(r[1], r[3]);
    __m128i p57l = _mm_unpacklo_epi16(r[5], r[7]), p57h = _mm_unpackhi_epi16(r[5], r[7]);

    // The even rows 0, 2, 4 and 6 form e0 to e3, the half that is the same for outputs k and 7 -
    // k.
    Wide a = MulAdd(p04l, p04h, Pair(kC4, kC4));
    Wide b = MulAdd(p04l, p04h, Pair(kC4, -kC4));
    Wide c = MulAdd(p26l, p26h, Pair(kC2, kC6));
    Wide d = MulAdd(p26l, p26h, Pair(kC6, -kC2));
    Wide e0 = Add(a, c), e3 = Sub(a, c), e1 = Add(b, d), e2 = Sub(b, d);

    // The odd rows form o0 to o3, which are added for output k and subtracted for output 7 - k, so
    // each sum is computed once for two rows.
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

// Both passes; the result is transposed (r[i] holds column i), saturated
// to 16 bits, not yet clamped to bytes.
__attribute__((always_inline)) inline void TransformToColumns(const int16_t block[64],
                                                              __m128i r[8]) {
    for (int i = 0; i < 8; i++)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    // The shifts total 29: 13 for each pass's constants and 3 for the division by 8. The first
    // pass keeps two fraction bits. A lone DC of 80 becomes 320, then (320 * 8192 + bias) >> 18 =
    // 138, which is 80 / 8 + 128.
    Pass(r, 11, 0);
    ZSse2Transpose8x8(r);
    Pass(r, 18, 128);
}

} // namespace

// Exposes the same pass with shift and centre chosen at run time.
void ZJpegIdctPass(__m128i r[8], int32_t shift, int32_t centre) {
    Pass(r, shift, centre);
}

void ZJpegIdct8x8(int16_t block[64]) {
    __m128i r[8];
    TransformToColumns(block, r);
    // Undoes the transposed result, so the samples return in row-major order.
    ZSse2Transpose8x8(r);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    for (int i = 0; i < 8; i++) {
        // The pass saturates only to 16 bits, so samples can still lie outside 0..255 here.
        __m128i v = _mm_min_epi16(_mm_max_epi16(r[i], zero), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), v);
    }
}

void ZJpegIdct8x8ToBytes(const int16_t block[64], uint8_t* out, int32_t stride) {
    __m128i r[8];
    TransformToColumns(block, r);
    // Clamped to bytes first, then transposed as bytes: half the shuffles
    // of transposing the 16-bit lanes. c[j] holds columns 2j and 2j + 1.
    __m128i c0 = _mm_packus_epi16(r[0], r[1]), c1 = _mm_packus_epi16(r[2], r[3]);
    __m128i c2 = _mm_packus_epi16(r[4], r[5]), c3 = _mm_packus_epi16(r[6], r[7]);
    // Bytes of columns 0..3 of rows 0..7 interleaved, then 4..7.
    __m128i a0 = _mm_unpacklo_epi8(c0, _mm_unpackhi_epi64(c0, c0));
    // The high half of each register is the second column, so this pairs the two columns row by
    // row.
    __m128i a1 = _mm_unpacklo_epi8(c1, _mm_unpackhi_epi64(c1, c1));
    __m128i a2 = _mm_unpacklo_epi8(c2, _mm_unpackhi_epi64(c2, c2));
    __m128i a3 = _mm_unpacklo_epi8(c3, _mm_unpackhi_epi64(c3, c3));
    __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    // Joining the 32-bit halves completes the rows, two to a register: rows[0] holds rows 0 and 1,
    // rows[1] rows 2 and 3.
    __m128i rows[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                       _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
    for (int i = 0; i < 4; i++) {
        // Writes exactly 8 bytes per row, leaving the neighbouring blocks in the plane alone.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride * (2 * i)), rows[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride * (2 * i + 1)),
                         _mm_unpackhi_epi64(rows[i], rows[i]));
    }
}
