// Intra prediction of whole blocks and of luma sub-blocks, with RFC
// 6386's values outside the frame: 127 above, 129 to the left, and for
// the pixel above-left 127 on the top row, else 129 on the left column.
#include "ZVp8Blocks.h"

#include <cstring>
#include <emmintrin.h>

namespace {

constexpr uint8_t kAbove = 127;
constexpr uint8_t kLeft = 129;

uint8_t Avg3(int32_t a, int32_t b, int32_t c) {
    return uint8_t((a + 2 * b + c + 2) >> 2);
}

uint8_t AboveLeft(const uint8_t* plane, int32_t stride, int32_t x, int32_t y) {
    if (y == 0) return kAbove;
    return x == 0 ? kLeft : plane[(y - 1) * stride + x - 1];
}

// The sum of n (8 or 16) bytes.
int32_t Sum(const uint8_t* p, int32_t n) {
    __m128i v = n == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                        : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}

int32_t DcValue(const uint8_t* above, const uint8_t* left, bool hasAbove, bool hasLeft,
                int32_t size) {
    int32_t shift = size == 16 ? 3 : 2;
    int32_t sum = (hasAbove ? Sum(above, size) : 0) + (hasLeft ? Sum(left, size) : 0);
    if (hasAbove && hasLeft) return (sum + size) >> (shift + 2);
    if (hasAbove || hasLeft) return (sum + size / 2) >> (shift + 1);
    return 128;
}

// The 13 edge pixels of a sub-block: left column bottom-up, above-left,
// then the 8 pixels above and above-right.
struct SubEdge {
    uint8_t e[13];
    const uint8_t* A() const { return e + 5; }
    int32_t L(int32_t i) const { return e[3 - i]; }
};

void AboveRight(const uint8_t* plane, int32_t stride, int32_t mbCol, int32_t mbRow, int32_t mbCols,
                int32_t subCol, int32_t px, int32_t py, uint8_t* out) {
    if (subCol < 3) {
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; i++)
            out[i] = py > 0 ? plane[(py - 1) * stride + px + 4 + i] : kAbove;
        return;
    }
    // The right column takes the bottom row of the macroblock above-right.
    const uint8_t* row = plane + (mbRow * 16 - 1) * stride;
#pragma GCC unroll 4
    for (int32_t i = 0; i < 4; i++)
        out[i] = mbRow == 0            ? kAbove
                 : mbCol == mbCols - 1 ? row[mbCol * 16 + 15]
                                       : row[(mbCol + 1) * 16 + i];
}

// The averages the sub-block modes are made of, for every place along the
// edge at once: e3[i] = Avg3(E[i - 1], E[i], E[i + 1]) for i in 1..11,
// e3[12] = Avg3(A6, A7, A7), and e2[i] = Avg2(E[i], E[i + 1]) for i in
// 0..11. Avg3 is the average rounded up of the middle pixel and the outer
// two's average rounded down, which equals its definition.
struct EdgeAverages {
    alignas(16) uint8_t e3[16];
    alignas(16) uint8_t e2[16];
};

EdgeAverages Averages(const SubEdge& s) {
    alignas(16) uint8_t padded[16];
    memcpy(padded, s.e, 13);
    memset(padded + 13, s.e[12], 3); // A7 repeated past the end
    __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
    __m128i before = _mm_slli_si128(e, 1), after = _mm_srli_si128(e, 1);
    __m128i outer = _mm_sub_epi8(_mm_avg_epu8(before, after),
                                 _mm_and_si128(_mm_xor_si128(before, after), _mm_set1_epi8(1)));
    EdgeAverages out;
    _mm_store_si128(reinterpret_cast<__m128i*>(out.e3), _mm_avg_epu8(outer, e));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.e2), _mm_avg_epu8(e, after));
    return out;
}

void Row(uint8_t* dst, const uint8_t* four) {
    memcpy(dst, four, 4);
}

void Row(uint8_t* dst, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    uint8_t four[4] = {a, b, c, d};
    memcpy(dst, four, 4);
}

void Fill(uint8_t* dst, int32_t stride, uint8_t v) {
#pragma GCC unroll 4
    for (int32_t r = 0; r < 4; r++)
        memset(dst + r * stride, v, 4);
}

// TrueMotion on a 4x4 block: left + above - corner, clamped by the pack.
void TrueMotion4(const SubEdge& s, uint8_t* dst, int32_t stride) {
    int32_t above;
    memcpy(&above, s.A(), 4);
    __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(above), _mm_setzero_si128());
    a = _mm_sub_epi16(_mm_unpacklo_epi64(a, a), _mm_set1_epi16(s.e[4]));
    auto left = [&](int32_t r) { return _mm_set1_epi16(int16_t(s.L(r))); };
    __m128i rows01 = _mm_add_epi16(a, _mm_unpacklo_epi64(left(0), left(1)));
    __m128i rows23 = _mm_add_epi16(a, _mm_unpacklo_epi64(left(2), left(3)));
    alignas(16) uint8_t px[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(rows01, rows23));
#pragma GCC unroll 4
    for (int32_t r = 0; r < 4; r++)
        Row(dst + r * stride, px + 4 * r);
}

// The prediction of one sub-block into `dst`.
void PredictSub(const SubEdge& s, int32_t mode, uint8_t* dst, int32_t stride) {
    const uint8_t* A = s.A();
    if (mode == kZVp8BDc) {
        int32_t v = 4 + A[0] + A[1] + A[2] + A[3] + s.L(0) + s.L(1) + s.L(2) + s.L(3);
        return Fill(dst, stride, uint8_t(v >> 3));
    }
    if (mode == kZVp8BTm) return TrueMotion4(s, dst, stride);
    EdgeAverages m = Averages(s);
    const uint8_t *e3 = m.e3, *e2 = m.e2;
    uint8_t* d[4] = {dst, dst + stride, dst + 2 * stride, dst + 3 * stride};
    uint8_t last = Avg3(s.L(2), s.L(3), s.L(3)), l3 = uint8_t(s.L(3));
    switch (mode) {
    case kZVp8BVe:
#pragma GCC unroll 4
        for (int32_t r = 0; r < 4; r++)
            Row(d[r], e3 + 5);
        return;
    case kZVp8BHe:
#pragma GCC unroll 4
        for (int32_t r = 0; r < 4; r++)
            memset(d[r], r < 3 ? e3[3 - r] : last, 4);
        return;
    case kZVp8BLd:
#pragma GCC unroll 4
        for (int32_t r = 0; r < 4; r++)
            Row(d[r], e3 + 6 + r);
        return;
    case kZVp8BRd:
#pragma GCC unroll 4
        for (int32_t r = 0; r < 4; r++)
            Row(d[r], e3 + 4 - r);
        return;
    case kZVp8BVr:
        Row(d[0], e2 + 4);
        Row(d[1], e3 + 4);
        Row(d[2], e3[3], e2[4], e2[5], e2[6]);
        Row(d[3], e3[2], e3[4], e3[5], e3[6]);
        return;
    case kZVp8BVl:
        Row(d[0], e2 + 5);
        Row(d[1], e3 + 6);
        Row(d[2], e2[6], e2[7], e2[8], e3[10]);
        Row(d[3], e3[7], e3[8], e3[9], e3[11]);
        return;
    case kZVp8BHd:
        Row(d[0], e2[3], e3[4], e3[5], e3[6]);
        Row(d[1], e2[2], e3[3], e2[3], e3[4]);
        Row(d[2], e2[1], e3[2], e2[2], e3[3]);
        Row(d[3], e2[0], e3[1], e2[1], e3[2]);
        return;
    default: // kZVp8BHu
        Row(d[0], e2[2], e3[2], e2[1], e3[1]);
        Row(d[1], e2[1], e3[1], e2[0], last);
        Row(d[2], e2[0], last, l3, l3);
        Row(d[3], l3, l3, l3, l3);
        return;
    }
}

} // namespace

namespace {

// TrueMotion: left + above - corner per pixel, clamped by the unsigned
// pack, eight 16-bit lanes at a time.
template <int32_t N>
void PredictTrueMotion(uint8_t* out, int32_t stride, const uint8_t* above, const uint8_t* left,
                       int32_t corner) {
    __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above));
    __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_set1_epi16(int16_t(corner)));
    __m128i hi = lo;
    if constexpr (N == 16) {
        a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + 8));
        hi = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_set1_epi16(int16_t(corner)));
    }
    for (int32_t r = 0; r < N; r++, out += stride) {
        __m128i l = _mm_set1_epi16(left[r]);
        __m128i px = _mm_packus_epi16(_mm_add_epi16(lo, l), _mm_add_epi16(hi, l));
        if constexpr (N == 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), px);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), px);
    }
}

// Size known at compile time, so the row copies and fills are inlined.
template <int32_t N>
void PredictSized(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t mode) {
    uint8_t above[N], left[N];
    if (y > 0)
        memcpy(above, plane + (y - 1) * stride + x, N);
    else
        memset(above, kAbove, N);
    if (mode != kZVp8V) {
        if (x > 0)
            for (int32_t i = 0; i < N; i++)
                left[i] = plane[(y + i) * stride + x - 1];
        else
            memset(left, kLeft, N);
    }
    uint8_t* out = plane + y * stride + x;
    if (mode == kZVp8Tm)
        return PredictTrueMotion<N>(out, stride, above, left, AboveLeft(plane, stride, x, y));
    int32_t dc = mode == kZVp8Dc ? DcValue(above, left, y > 0, x > 0, N) : 0;
    for (int32_t r = 0; r < N; r++, out += stride) {
        if (mode == kZVp8Dc) {
            memset(out, dc, N);
        } else if (mode == kZVp8V) {
            memcpy(out, above, N);
        } else {
            memset(out, left[r], N);
        }
    }
}

} // namespace

void ZVp8PredictBlock(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t size,
                      int32_t mode) {
    if (size == 16)
        PredictSized<16>(plane, stride, x, y, mode);
    else
        PredictSized<8>(plane, stride, x, y, mode);
}

void ZVp8PredictSubblock(uint8_t* plane, int32_t stride, int32_t mbCol, int32_t mbRow,
                         int32_t mbCols, int32_t subCol, int32_t subRow, int32_t mode) {
    int32_t px = mbCol * 16 + subCol * 4, py = mbRow * 16 + subRow * 4;
    SubEdge s;
    if (mbCol > 0 && mbRow > 0) {
        // Away from the top and left of the frame every edge pixel is there.
        const uint8_t* above = plane + (py - 1) * stride + px;
        const uint8_t* left = above + stride - 1;
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; i++)
            s.e[3 - i] = left[i * stride];
        s.e[4] = above[-1];
        memcpy(s.e + 5, above, 4);
        const uint8_t* mbAbove = plane + (mbRow * 16 - 1) * stride + mbCol * 16;
        if (subCol < 3)
            memcpy(s.e + 9, above + 4, 4);
        else if (mbCol < mbCols - 1)
            memcpy(s.e + 9, mbAbove + 16, 4);
        else
            memset(s.e + 9, mbAbove[15], 4);
    } else {
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; i++) {
            s.e[3 - i] = px > 0 ? plane[(py + i) * stride + px - 1] : kLeft;
            s.e[5 + i] = py > 0 ? plane[(py - 1) * stride + px + i] : kAbove;
        }
        s.e[4] = AboveLeft(plane, stride, px, py);
        AboveRight(plane, stride, mbCol, mbRow, mbCols, subCol, px, py, s.e + 9);
    }
    PredictSub(s, mode, plane + py * stride + px, stride);
}
