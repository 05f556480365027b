// Intra predictors eight samples at a time in SSE2 16-bit lanes: samples
// of up to 12 bits, Paeth's distances and the smooth weights (at most 256)
// all fit, and pmaddwd forms the smooth sums exactly in 32 bits.
#include "ZAv1IntraKernels.h"

#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "generated/ZAv1PredictionTables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Takes the log2 of a block side and returns one weight per position along it. Any value outside 2
// to 5 gets the 64-entry table.
const uint8_t* SmoothWeights(int log2) {
    switch (log2) {
    case 2:
        return Sm_Weights_Tx_4x4;
    case 3:
        return Sm_Weights_Tx_8x8;
    case 4:
        return Sm_Weights_Tx_16x16;
    case 5:
        return Sm_Weights_Tx_32x32;
    default:
        return Sm_Weights_Tx_64x64;
    }
}

uint16_t* Row(const ZAv1IntraBlock& b, int i) {
    return b.out + int64_t(i) * b.stride;
}

} // namespace

// The Plain functions exist in every build and define the exact result. The vector versions must
// match them sample for sample, since later blocks predict from these pixels and a difference
// would spread.
void ZAv1IntraFillPlain(const ZAv1IntraBlock& b, int32_t v) {
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++)
            Row(b, i)[j] = uint16_t(v);
}

void ZAv1IntraVerticalPlain(const ZAv1IntraBlock& b, const int32_t* above) {
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++)
            Row(b, i)[j] = uint16_t(above[j]);
}

void ZAv1IntraHorizontalPlain(const ZAv1IntraBlock& b, const int32_t* left) {
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++)
            Row(b, i)[j] = uint16_t(left[i]);
}

void ZAv1IntraSmoothPlain(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                          int mode) {
    const uint8_t* wx = SmoothWeights(b.log2W);
    const uint8_t* wy = SmoothWeights(b.log2H);
    // The last left and last above samples stand in for the unknown bottom and right edges, so
    // both arrays must be filled to the full block side.
    int32_t bottom = left[b.h - 1], right = above[b.w - 1];
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++) {
            int32_t v;
            // Each direction's weights add up to 256, hence a shift of 8; both together add up to
            // 512, hence 9. With wy 255, above 100 and bottom 50, the vertical form gives (25550 +
            // 128) >> 8 = 100.
            if (mode == SMOOTH_PRED)
                v = ZAv1Round2(wy[i] * above[j] + (256 - wy[i]) * bottom + wx[j] * left[i] +
                                   (256 - wx[j]) * right,
                               9);
            else if (mode == SMOOTH_V_PRED)
                v = ZAv1Round2(wy[i] * above[j] + (256 - wy[i]) * bottom, 8);
            else
                v = ZAv1Round2(wx[j] * left[i] + (256 - wx[j]) * right, 8);
            Row(b, i)[j] = uint16_t(v);
        }
}

// Needs the corner sample at above[-1]. Picks whichever of left, above and corner lies closest to
// base, with ties going in that order: above 50, left 80 and corner 60 give base 70 and distances
// 10, 20 and 10, so left wins.
void ZAv1IntraPaethPlain(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left) {
    int32_t corner = above[-1];
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++) {
            int32_t base = above[j] + left[i] - corner;
            int32_t pLeft = base > left[i] ? base - left[i] : left[i] - base;
            int32_t pTop = base > above[j] ? base - above[j] : above[j] - base;
            int32_t pTopLeft = base > corner ? base - corner : corner - base;
            Row(b, i)[j] = uint16_t(pLeft <= pTop && pLeft <= pTopLeft ? left[i]
                                    : pTop <= pTopLeft                 ? above[j]
                                                                       : corner);
        }
}

#if defined(__SSE2__)

namespace {

// Stores the low w (4 or a multiple of 8) lanes of a row computed in
// groups of eight by `group(j)`.
template <class Group>
void StoreRow(uint16_t* row, int w, Group group) {
    // A 4-wide block may write only 8 bytes; a full store would overwrite the four samples to its
    // right.
    if (w == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), group(0));
        return;
    }
    for (int j = 0; j < w; j += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), group(j));
}

// Edge values as 16-bit lanes (padded to a multiple of eight).
void Narrow(const int32_t* edge, int n, int16_t* out) {
    for (int j = 0; j < n; j++)
        out[j] = int16_t(edge[j]);
    // Load reads eight lanes at a time, so a 4-wide edge needs lanes 4 to 7 defined as well.
    for (int j = n; j < ((n + 7) & ~7); j++)
        out[j] = 0;
}

__m128i Load(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Puts a in the even lanes and b in the odd ones, the order the unpack instructions produce, so
// that pmaddwd forms x * a + y * b in each 32-bit lane.
__m128i Pair(int32_t a, int32_t b) {
    return _mm_set_epi16(int16_t(b), int16_t(a), int16_t(b), int16_t(a), int16_t(b), int16_t(a),
                         int16_t(b), int16_t(a));
}

// (lo pairs . w) and (hi pairs . w), rounded by `bias`, shifted, packed.
__m128i Sum(__m128i lo, __m128i hi, __m128i bias, int shift) {
    // The results are weighted averages of samples of at most 12 bits, so the signed saturation of
    // the pack below never alters them.
    lo = _mm_srai_epi32(_mm_add_epi32(lo, bias), shift);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, bias), shift);
    return _mm_packs_epi32(lo, hi);
}

// Picks bit by bit, so each mask lane must be all ones or all zeros, as the compare instructions
// deliver.
__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// SSE2 has no 16-bit absolute value, so the larger of v and -v is taken. Only -32768 would fail,
// and Paeth distances stay within 8190 for 12-bit samples.
__m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

} // namespace

void ZAv1IntraFill(const ZAv1IntraBlock& b, int32_t v) {
    __m128i value = _mm_set1_epi16(int16_t(v));
    for (int i = 0; i < b.h; i++)
        StoreRow(Row(b, i), b.w, [&](int) { return value; });
}

void ZAv1IntraVertical(const ZAv1IntraBlock& b, const int32_t* above) {
    // Sized for the widest block, 64 samples; b.w must not exceed that.
    alignas(16) int16_t top[64];
    Narrow(above, b.w, top);
    for (int i = 0; i < b.h; i++)
        StoreRow(Row(b, i), b.w, [&](int j) { return Load(top + j); });
}

void ZAv1IntraHorizontal(const ZAv1IntraBlock& b, const int32_t* left) {
    for (int i = 0; i < b.h; i++) {
        __m128i value = _mm_set1_epi16(int16_t(left[i]));
        StoreRow(Row(b, i), b.w, [&](int) { return value; });
    }
}

void ZAv1IntraSmooth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left, int mode) {
    const uint8_t* wx = SmoothWeights(b.log2W);
    const uint8_t* wy = SmoothWeights(b.log2H);
    int32_t bottom = left[b.h - 1], right = above[b.w - 1];
    alignas(16) int16_t top[64], weight[64], rest[64];
    Narrow(above, b.w, top);
    // Lanes past a 4-wide block are computed and dropped: keep them defined.
    for (int j = 0; j < (b.w < 8 ? 8 : b.w); j++) {
        // The weights are widened to 16 bits, which the complement needs anyway: 256 - wx does not
        // always fit a byte.
        weight[j] = int16_t(j < b.w ? wx[j] : 0);
        rest[j] = int16_t(j < b.w ? 256 - wx[j] : 0);
    }
    __m128i bottomV = _mm_set1_epi16(int16_t(bottom)), zero = _mm_setzero_si128();
    // Any mode other than the two one-directional ones blends both, as in the plain version. The
    // bias is half the divisor, 256 or 128, which reproduces its rounding.
    bool vertical = mode != SMOOTH_H_PRED, horizontal = mode != SMOOTH_V_PRED;
    int shift = vertical && horizontal ? 9 : 8;
    __m128i bias = _mm_set1_epi32(1 << (shift - 1));
    for (int i = 0; i < b.h; i++) {
        // Both pairs are constant along a row, so they are built once per row rather than once per
        // group of eight.
        __m128i wyPair = Pair(wy[i], 256 - wy[i]), lrPair = Pair(left[i], right);
        StoreRow(Row(b, i), b.w, [&](int j) {
            __m128i lo = zero, hi = zero;
            if (vertical) {
                __m128i t = Load(top + j);
                // Interleaving top with bottom yields wy * top + (256 - wy) * bottom in each
                // 32-bit lane; lo holds columns j to j + 3 and hi the next four.
                lo = _mm_madd_epi16(_mm_unpacklo_epi16(t, bottomV), wyPair);
                hi = _mm_madd_epi16(_mm_unpackhi_epi16(t, bottomV), wyPair);
            }
            if (horizontal) {
                __m128i w = Load(weight + j), r = Load(rest + j);
                // Here the roles swap: the weights change per column while left and right stay
                // fixed, so the weights are interleaved and the samples form the constant pair.
                lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(w, r), lrPair));
                hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(w, r), lrPair));
            }
            return Sum(lo, hi, bias, shift);
        });
    }
}

void ZAv1IntraPaeth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left) {
    alignas(16) int16_t top[64];
    Narrow(above, b.w, top);
    __m128i corner = _mm_set1_epi16(int16_t(above[-1]));
    for (int i = 0; i < b.h; i++) {
        __m128i l = _mm_set1_epi16(int16_t(left[i]));
        // The distances from base = top + left - corner to left, top and corner.
        __m128i pTop = Abs16(_mm_sub_epi16(l, corner));
        StoreRow(Row(b, i), b.w, [&](int j) {
            __m128i t = Load(top + j);
            __m128i pLeft = Abs16(_mm_sub_epi16(t, corner));
            __m128i pTopLeft =
                Abs16(_mm_sub_epi16(_mm_add_epi16(t, l), _mm_add_epi16(corner, corner)));
            // The plain version tests with <=, while the compare here is greater-than, so the
            // conditions are inverted. Equal distances leave the mask clear and keep the order
            // left, top, corner.
            __m128i notLeft =
                _mm_or_si128(_mm_cmpgt_epi16(pLeft, pTop), _mm_cmpgt_epi16(pLeft, pTopLeft));
            __m128i notTop = _mm_cmpgt_epi16(pTop, pTopLeft);
            return Select(notLeft, Select(notTop, corner, t), l);
        });
    }
}

#else

// Without SSE2 the same names forward to the plain loops, so callers need no build check of their
// own.
void ZAv1IntraFill(const ZAv1IntraBlock& b, int32_t v) {
    ZAv1IntraFillPlain(b, v);
}
void ZAv1IntraVertical(const ZAv1IntraBlock& b, const int32_t* above) {
    ZAv1IntraVerticalPlain(b, above);
}
void ZAv1IntraHorizontal(const ZAv1IntraBlock& b, const int32_t* left) {
    ZAv1IntraHorizontalPlain(b, left);
}
void ZAv1IntraSmooth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left, int mode) {
    ZAv1IntraSmoothPlain(b, above, left, mode);
}
void ZAv1IntraPaeth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left) {
    ZAv1IntraPaethPlain(b, above, left);
}

#endif
