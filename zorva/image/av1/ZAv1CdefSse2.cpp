// The CDEF direction search and filter in 16-bit lanes. Direction: the
// line sums of all eight directions are rows (or row pairs, column pairs)
// shifted into place and added; the costs are then the plain ones. Filter:
// one vector holds a row of eight samples or two rows of four, every tap a
// shifted load; only blocks whose taps all lie in the frame come here.
#if defined(__x86_64__)
#include "ZAv1CdefKernels.h"
#include "ZAv1FilterTables.h"
#include "ZAv1Math.h"
#include "ZSse2Transpose.h"

#include <emmintrin.h>

#include <utility>

namespace {

// Line sums of one direction: entries 0..7 and 8..14.
struct Lines {
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
};

// Adds v to the lines starting at entry `by`.
template <int by>
void AddShifted(Lines* lines, __m128i v) {
    lines->lo = _mm_add_epi16(lines->lo, _mm_slli_si128(v, 2 * by));
    if constexpr (by > 0) lines->hi = _mm_add_epi16(lines->hi, _mm_srli_si128(v, 16 - 2 * by));
}

template <size_t... i>
void AddRows(Lines* lines, const __m128i* rows, std::index_sequence<i...>) {
    (AddShifted<i>(lines, rows[i]), ...);
}

template <size_t... i>
void AddRowsFrom3Down(Lines* lines, const __m128i* rows, std::index_sequence<i...>) {
    (AddShifted<3 - int(i)>(lines, rows[i]), ...);
}

__m128i Reverse(__m128i v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}

// Sums of neighbouring lanes (0+1, 2+3, 4+5, 6+7) in lanes 0..3, and
// lanes 4..7 clear.
__m128i PairSums(__m128i v) {
    __m128i sums = _mm_madd_epi16(v, _mm_set1_epi16(1));
    return _mm_packs_epi32(sums, _mm_setzero_si128());
}

// The same four sums in reverse order in lanes 0..3.
__m128i PairSumsReversed(__m128i v) {
    __m128i sums = _mm_madd_epi16(v, _mm_set1_epi16(1));
    sums = _mm_shuffle_epi32(sums, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_packs_epi32(sums, _mm_setzero_si128());
}

void Widen(const Lines& lines, int32_t* out, int count) {
    alignas(16) int16_t v[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lines.lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(v + 8), lines.hi);
    for (int k = 0; k < count; k++)
        out[k] = v[k];
}

__m128i LoadRows(const uint16_t* p, int32_t stride, int w) {
    if (w == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
}

void StoreRows(uint16_t* p, int32_t stride, int w, __m128i v) {
    if (w == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + stride), _mm_unpackhi_epi64(v, v));
}

int Adjust(int damping, int strength) {
    int adj = strength ? damping - ZAv1FloorLog2(uint32_t(strength)) : 0;
    return adj < 0 ? 0 : adj;
}

// One kind of tap: its strength, the shift of the damping and its weight.
struct TapKind {
    __m128i strength, adj, weight;
};

TapKind MakeTapKind(int strength, int damping, int weight) {
    return {_mm_set1_epi16(int16_t(strength)), _mm_cvtsi32_si128(Adjust(damping, strength)),
            _mm_set1_epi16(int16_t(weight))};
}

// Weighted constrained difference of one tap into sum; lo and hi follow it.
template <bool kPadded, bool kClip>
void Tap(__m128i value, __m128i p, const TapKind& kind, __m128i* sum, __m128i* lo, __m128i* hi) {
    __m128i diff = _mm_sub_epi16(p, value);
    __m128i mag = _mm_max_epi16(diff, _mm_sub_epi16(_mm_setzero_si128(), diff));
    __m128i room = _mm_sub_epi16(kind.strength, _mm_srl_epi16(mag, kind.adj));
    __m128i v = _mm_max_epi16(_mm_setzero_si128(), _mm_min_epi16(room, mag));
    __m128i sign = _mm_srai_epi16(diff, 15);
    v = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
    *sum = _mm_add_epi16(*sum, _mm_mullo_epi16(v, kind.weight));
    if constexpr (!kClip) return;
    *lo = _mm_min_epi16(*lo, p);
    // Marked taps outside the frame count as 0, below every sample.
    if constexpr (kPadded)
        p = _mm_andnot_si128(_mm_cmpeq_epi16(p, _mm_set1_epi16(int16_t(kZAv1CdefNoSample))), p);
    *hi = _mm_max_epi16(*hi, p);
}

} // namespace

void ZAv1CdefDirectionSse2(const uint16_t* p, int32_t stride, int bitDepth, int* dir,
                           int32_t* var) {
    __m128i r[8], cols[8];
    __m128i shift = _mm_cvtsi32_si128(bitDepth - 8), centre = _mm_set1_epi16(128);
    for (int i = 0; i < 8; i++) {
        __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + int64_t(i) * stride));
        r[i] = cols[i] = _mm_sub_epi16(_mm_srl_epi16(row, shift), centre);
    }
    ZSse2Transpose8x8(cols);
    Lines lines[8];
    __m128i rowSums = _mm_setzero_si128();
    for (int j = 0; j < 8; j++)
        rowSums = _mm_add_epi16(rowSums, cols[j]);
    lines[2].lo = rowSums;
    __m128i reversed[8], pairs[8], pairsReversed[8], rowPairs[4];
    for (int i = 0; i < 8; i++) {
        lines[6].lo = _mm_add_epi16(lines[6].lo, r[i]);
        reversed[i] = Reverse(r[i]);
        pairs[i] = PairSums(r[i]);
        pairsReversed[i] = PairSumsReversed(r[i]);
    }
    for (int t = 0; t < 4; t++)
        rowPairs[t] = _mm_add_epi16(r[2 * t], r[2 * t + 1]);
    auto eight = std::make_index_sequence<8>();
    auto four = std::make_index_sequence<4>();
    AddRows(&lines[0], r, eight);
    AddRows(&lines[1], pairs, eight);
    AddRows(&lines[3], pairsReversed, eight);
    AddRows(&lines[4], reversed, eight);
    AddRowsFrom3Down(&lines[5], rowPairs, four);
    AddRows(&lines[7], rowPairs, four);
    int32_t partial[8][15];
    for (int d = 0; d < 8; d++)
        Widen(lines[d], partial[d], 15);
    ZAv1CdefPickDirection(partial, dir, var);
}

namespace {

// Taps of directions kFirst..kLast (0 primary, 1 and 2 secondary). Taps of
// one kind weigh 12/16 in all, which keeps the result between the smallest
// and largest tap: only both kinds together need the clip.
template <bool kPadded, int kFirst, int kLast>
void Filter(const ZAv1CdefArea& a) {
    int set = (a.priStr >> (a.bitDepth - 8)) & 1;
    TapKind pri[2], sec[2];
    for (int k = 0; k < 2; k++) {
        pri[k] = MakeTapKind(a.priStr, a.damping, Cdef_Pri_Taps[set][k]);
        sec[k] = MakeTapKind(a.secStr, a.damping, Cdef_Sec_Taps[set][k]);
    }
    int dirs[3] = {a.dir, (a.dir - 2) & 7, (a.dir + 2) & 7};
    int64_t offsets[3][2];
    for (int d = 0; d < 3; d++)
        for (int k = 0; k < 2; k++)
            offsets[d][k] =
                int64_t(Cdef_Directions[dirs[d]][k][0]) * a.stride + Cdef_Directions[dirs[d]][k][1];
    int rowsPer = 8 / a.w;
    for (int i = 0; i < a.h; i += rowsPer) {
        const uint16_t* at = a.cur + int64_t(i) * a.stride;
        __m128i value = LoadRows(at, a.stride, a.w);
        __m128i sum = _mm_setzero_si128(), lo = value, hi = value;
        for (int k = 0; k < 2; k++) {
            for (int d = kFirst; d <= kLast; d++) {
                const TapKind& kind = d == 0 ? pri[k] : sec[k];
                Tap<kPadded, kFirst == 0 && kLast == 2>(
                    value, LoadRows(at + offsets[d][k], a.stride, a.w), kind, &sum, &lo, &hi);
                Tap<kPadded, kFirst == 0 && kLast == 2>(
                    value, LoadRows(at - offsets[d][k], a.stride, a.w), kind, &sum, &lo, &hi);
            }
        }
        __m128i negative = _mm_cmpgt_epi16(_mm_setzero_si128(), sum);
        __m128i delta =
            _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(sum, _mm_set1_epi16(8)), negative), 4);
        __m128i out = _mm_add_epi16(value, delta);
        if constexpr (kFirst == 0 && kLast == 2) out = _mm_min_epi16(_mm_max_epi16(out, lo), hi);
        StoreRows(a.out + int64_t(i) * a.outStride, a.outStride, a.w, out);
    }
}
template <bool kPadded>
void ByStrengths(const ZAv1CdefArea& a) {
    if (!a.secStr)
        Filter<kPadded, 0, 0>(a);
    else if (!a.priStr)
        Filter<kPadded, 1, 2>(a);
    else
        Filter<kPadded, 0, 2>(a);
}

} // namespace

void ZAv1CdefFilterSse2(const ZAv1CdefArea& a) {
    if (a.padded)
        ByStrengths<true>(a);
    else
        ByStrengths<false>(a);
}
#endif
