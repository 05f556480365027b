// The CDEF filter in 256-bit vectors: two rows of eight samples or four rows
// of four per vector, otherwise the 16-bit lane arithmetic of the SSE2 form.
#if defined(__x86_64__)
#include "ZAv1CdefKernels.h"
#include "ZAv1FilterTables.h"
#include "ZAv1Math.h"

#include <immintrin.h>

// Enables AVX2 for the marked functions alone; ZAv1ChooseCdefKernels tests the processor before
// handing out the entry point.
#define ZAV1_AVX2 __attribute__((target("avx2")))

namespace {

// Row 0 lands in the lowest lanes, and StoreRows relies on the same order. For any w other than 8,
// four rows of four samples are read.
ZAV1_AVX2 __m256i LoadRows(const uint16_t* p, int64_t stride, int w) {
    if (w == 8)
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)), 1);
    // The copy avoids an aligned 64-bit load, since rows start at any sample.
    auto row = [&](int i) {
        long long v;
        __builtin_memcpy(&v, p + i * stride, 8);
        return v;
    };
    return _mm256_set_epi64x(row(3), row(2), row(1), row(0));
}

ZAV1_AVX2 void StoreRows(uint16_t* p, int64_t stride, int w, __m256i v) {
    if (w == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + stride), _mm256_extracti128_si256(v, 1));
        return;
    }
    alignas(32) uint64_t rows[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows), v);
    for (int i = 0; i < 4; i++)
        __builtin_memcpy(p + i * stride, &rows[i], 8);
}

// A zero strength is handled apart because it has no logarithm. Damping 6 with strength 4 gives 6
// - 2 = 4.
int Adjust(int damping, int strength) {
    int adj = strength ? damping - ZAv1FloorLog2(uint32_t(strength)) : 0;
    return adj < 0 ? 0 : adj;
}

// What the taps of one kind and distance share, built once per block. adj sits in a 128-bit
// register because the vector shift takes its count there.
struct TapKind {
    __m256i strength, weight;
    __m128i adj;
};

ZAV1_AVX2 TapKind MakeTapKind(int strength, int damping, int weight) {
    return {_mm256_set1_epi16(int16_t(strength)), _mm256_set1_epi16(int16_t(weight)),
            _mm_cvtsi32_si128(Adjust(damping, strength))};
}

template <bool kPadded, bool kClip>
ZAV1_AVX2 void Tap(__m256i value, __m256i p, const TapKind& kind, __m256i* sum, __m256i* lo,
                   __m256i* hi) {
    __m256i diff = _mm256_sub_epi16(p, value);
    __m256i mag = _mm256_abs_epi16(diff);
    // Far-off taps lose influence so that real edges survive. With strength 4 and adj 1, a
    // difference of -3 leaves room 3 and counts as -3, while 10 leaves room -1 and counts as 0.
    __m256i room = _mm256_sub_epi16(kind.strength, _mm256_srl_epi16(mag, kind.adj));
    __m256i v = _mm256_max_epi16(_mm256_setzero_si256(), _mm256_min_epi16(room, mag));
    *sum = _mm256_add_epi16(*sum, _mm256_mullo_epi16(_mm256_sign_epi16(v, diff), kind.weight));
    // Without the clip, lo and hi are not needed. With it, an outside marker enters lo unchanged,
    // so it must exceed every sample as a signed 16-bit value.
    if constexpr (!kClip) return;
    *lo = _mm256_min_epi16(*lo, p);
    // Marked taps outside the frame count as 0, below every sample.
    if constexpr (kPadded)
        p = _mm256_andnot_si256(
            _mm256_cmpeq_epi16(p, _mm256_set1_epi16(int16_t(kZAv1CdefNoSample))), p);
    *hi = _mm256_max_epi16(*hi, p);
}

} // namespace

namespace {

// Taps of directions kFirst..kLast (0 primary, 1 and 2 secondary). Taps of
// one kind weigh 12/16 in all, which keeps the result between the smallest
// and largest tap: only both kinds together need the clip.
template <bool kPadded, int kFirst, int kLast>
ZAV1_AVX2 void Filter(const ZAv1CdefArea& a) {
    // Undoes the depth scaling, so the lowest bit of the 8-bit strength picks the tap weights.
    int set = (a.priStr >> (a.bitDepth - 8)) & 1;
    TapKind pri[2], sec[2];
    for (int k = 0; k < 2; k++) {
        pri[k] = MakeTapKind(a.priStr, a.damping, Cdef_Pri_Taps[set][k]);
        sec[k] = MakeTapKind(a.secStr, a.damping, Cdef_Sec_Taps[set][k]);
    }
    // Secondary taps lie two of the eight directions to either side, which is 45 degrees; the mask
    // wraps, so direction 1 uses 7 and 3.
    int dirs[3] = {a.dir, (a.dir - 2) & 7, (a.dir + 2) & 7};
    int64_t offsets[3][2];
    for (int d = 0; d < 3; d++)
        for (int k = 0; k < 2; k++)
            offsets[d][k] =
                int64_t(Cdef_Directions[dirs[d]][k][0]) * a.stride + Cdef_Directions[dirs[d]][k][1];
    // Two rows for width 8 and four for width 4. An 8x8 block takes four rounds, a 4x4 block one.
    int rowsPer = 16 / a.w;
    for (int i = 0; i < a.h; i += rowsPer) {
        const uint16_t* at = a.cur + int64_t(i) * a.stride;
        __m256i value = LoadRows(at, a.stride, a.w);
        __m256i sum = _mm256_setzero_si256(), lo = value, hi = value;
        for (int k = 0; k < 2; k++) {
            for (int d = kFirst; d <= kLast; d++) {
                const TapKind& kind = d == 0 ? pri[k] : sec[k];
                // Each offset is used forwards and backwards, so the taps lie in pairs around the
                // sample.
                Tap<kPadded, kFirst == 0 && kLast == 2>(
                    value, LoadRows(at + offsets[d][k], a.stride, a.w), kind, &sum, &lo, &hi);
                Tap<kPadded, kFirst == 0 && kLast == 2>(
                    value, LoadRows(at - offsets[d][k], a.stride, a.w), kind, &sum, &lo, &hi);
            }
        }
        // The mask is -1 in lanes with a negative sum, which makes rounding symmetric: 8 gives 1
        // and -8 gives (-8 + 8 - 1) >> 4 = -1.
        __m256i negative = _mm256_cmpgt_epi16(_mm256_setzero_si256(), sum);
        __m256i delta = _mm256_srai_epi16(
            _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(8)), negative), 4);
        __m256i out = _mm256_add_epi16(value, delta);
        // Holds the result between the smallest and largest sample seen, so the two kinds together
        // cannot overshoot.
        if constexpr (kFirst == 0 && kLast == 2)
            out = _mm256_min_epi16(_mm256_max_epi16(out, lo), hi);
        StoreRows(a.out + int64_t(i) * a.outStride, a.outStride, a.w, out);
    }
}
// Picks the form once per block, so the tap loops carry no tests for an unused kind. With both
// strengths zero the primary form runs and leaves the samples unchanged.
template <bool kPadded>
ZAV1_AVX2 void ByStrengths(const ZAv1CdefArea& a) {
    if (!a.secStr)
        Filter<kPadded, 0, 0>(a);
    else if (!a.priStr)
        Filter<kPadded, 1, 2>(a);
    else
        Filter<kPadded, 0, 2>(a);
}

} // namespace

// Turns the runtime padded flag into a template argument, so blocks away from the edges skip the
// marker handling.
ZAV1_AVX2 void ZAv1CdefFilterAvx2(const ZAv1CdefArea& a) {
    if (a.padded)
        ByStrengths<true>(a);
    else
        ByStrengths<false>(a);
}
#endif
