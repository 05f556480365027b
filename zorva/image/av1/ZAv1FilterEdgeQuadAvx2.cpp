// The deblocking step over four segments in 256-bit vectors: the 16-bit
// lane arithmetic of the SSE2 form, sixteen positions per vector (lanes
// 4k..4k+3 are segment k). Each lane takes exactly one of the filters, so
// the filters write back into the samples they read once every mask is
// known.
#if defined(__x86_64__)
#include "ZAv1EdgePair.h"

#include <immintrin.h>

#define ZAV1_AVX2 __attribute__((target("avx2")))
// Steps each call site should keep in registers.
#define ZAV1_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

namespace {

// The samples across the edge: x[8 + k] for k = -8..7 (q0 at k = 0).
struct Across {
    __m256i x[16];
    __m256i& at(int k) { return x[8 + k]; }
};

ZAV1_AVX2 __m256i Load(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZAV1_AVX2 void Store(uint16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight samples at lo in the low half, eight at hi in the high half.
ZAV1_AVX2 __m256i LoadHalves(const uint16_t* lo, const uint16_t* hi) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

ZAV1_AVX2 void StoreHalves(uint16_t* lo, uint16_t* hi, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), _mm256_extracti128_si256(v, 1));
}

// The 8x8 transpose of 16-bit lanes in each half on its own.
ZAV1_AVX2_INLINE void TransposeHalves(__m256i r[8]) {
    __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Columns first..first+count-1 of sixteen rows, one vector per column
// (rows 0-7 low, 8-15 high); and back.
ZAV1_AVX2 void LoadColumns(const uint16_t* p, int64_t stride, int first, int count, __m256i* cols) {
    for (int block = 0; block < count; block += 8) {
        const uint16_t* at = p + first + block;
        for (int r = 0; r < 8; r++)
            cols[block + r] = LoadHalves(at + r * stride, at + (r + 8) * stride);
        TransposeHalves(cols + block);
    }
}

ZAV1_AVX2 void StoreColumns(uint16_t* p, int64_t stride, int first, int count, __m256i* cols) {
    for (int block = 0; block < count; block += 8) {
        TransposeHalves(cols + block);
        uint16_t* at = p + first + block;
        for (int r = 0; r < 8; r++)
            StoreHalves(at + r * stride, at + (r + 8) * stride, cols[block + r]);
    }
}

ZAV1_AVX2 __m256i AbsDiff(__m256i a, __m256i b) {
    return _mm256_abs_epi16(_mm256_sub_epi16(a, b));
}

ZAV1_AVX2 __m256i Exceeds(__m256i a, __m256i b, __m256i limit) {
    return _mm256_cmpgt_epi16(AbsDiff(a, b), limit);
}

ZAV1_AVX2 __m256i Select(__m256i mask, __m256i yes, __m256i no) {
    return _mm256_blendv_epi8(no, yes, mask);
}

ZAV1_AVX2 bool Any(__m256i mask) {
    return !_mm256_testz_si256(mask, mask);
}

struct Params {
    __m256i active, wide, len8, wide16, limit, blimit, thresh;
    bool anyWide, any16;
};

// Value k of four 32-bit ones in lanes 4k..4k+3 of 16 bits.
ZAV1_AVX2 __m256i SegmentLanes(__m128i v) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4,
                                            5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_packs_epi32(v, v)), spread);
}

ZAV1_AVX2 __m128i LoadStrength(const ZAv1EdgeStrength& st) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&st));
}

ZAV1_AVX2 __m128i LoadSizes(const ZAv1EdgePair& pair) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair.filterSize));
}

// The four strengths turned into one vector per limit; segments left
// alone carry none (their strengths may be unset).
ZAV1_AVX2 Params MakeParams(const ZAv1EdgeQuad& quad, int plane, int shift) {
    static_assert(sizeof(ZAv1EdgeStrength) == 16, "lvl, limit, blimit, thresh");
    __m128i sizes = _mm_unpacklo_epi64(LoadSizes(quad.half[0]), LoadSizes(quad.half[1]));
    __m128i active = _mm_cmpgt_epi32(sizes, _mm_setzero_si128());
    __m128i wide = _mm_cmpgt_epi32(sizes, _mm_set1_epi32(7));
    __m128i wide16 = _mm_cmpgt_epi32(sizes, _mm_set1_epi32(15));
    __m128i s0 = LoadStrength(quad.half[0].strength[0]),
            s1 = LoadStrength(quad.half[0].strength[1]);
    __m128i s2 = LoadStrength(quad.half[1].strength[0]),
            s3 = LoadStrength(quad.half[1].strength[1]);
    __m128i lvlLimit01 = _mm_unpacklo_epi32(s0, s1), lvlLimit23 = _mm_unpacklo_epi32(s2, s3);
    __m128i blimitThresh01 = _mm_unpackhi_epi32(s0, s1),
            blimitThresh23 = _mm_unpackhi_epi32(s2, s3);
    __m128i count = _mm_cvtsi32_si128(shift);
    auto limits = [active, count](__m128i v) ZAV1_AVX2 {
        return SegmentLanes(_mm_sll_epi32(_mm_and_si128(v, active), count));
    };
    Params m;
    m.active = SegmentLanes(active);
    m.wide = SegmentLanes(wide);
    m.len8 = plane == 0 ? m.wide : _mm256_setzero_si256();
    m.wide16 = SegmentLanes(wide16);
    m.limit = limits(_mm_unpackhi_epi64(lvlLimit01, lvlLimit23));
    m.blimit = limits(_mm_unpacklo_epi64(blimitThresh01, blimitThresh23));
    m.thresh = limits(_mm_unpackhi_epi64(blimitThresh01, blimitThresh23));
    m.anyWide = _mm_movemask_epi8(wide) != 0;
    m.any16 = _mm_movemask_epi8(wide16) != 0;
    return m;
}

// Lanes whose position is filtered at all.
ZAV1_AVX2 __m256i FilterMask(Across& s, const Params& m) {
    __m256i p0 = s.at(-1), p1 = s.at(-2), q0 = s.at(0), q1 = s.at(1);
    __m256i bad = _mm256_or_si256(Exceeds(p1, p0, m.limit), Exceeds(q1, q0, m.limit));
    __m256i edge = _mm256_add_epi16(_mm256_slli_epi16(AbsDiff(p0, q0), 1),
                                    _mm256_srli_epi16(AbsDiff(p1, q1), 1));
    bad = _mm256_or_si256(bad, _mm256_cmpgt_epi16(edge, m.blimit));
    if (m.anyWide) {
        __m256i bad6 =
            _mm256_or_si256(Exceeds(s.at(-3), p1, m.limit), Exceeds(s.at(2), q1, m.limit));
        bad = _mm256_or_si256(bad, _mm256_and_si256(bad6, m.wide));
        __m256i bad8 = _mm256_or_si256(Exceeds(s.at(-4), s.at(-3), m.limit),
                                       Exceeds(s.at(3), s.at(2), m.limit));
        bad = _mm256_or_si256(bad, _mm256_and_si256(bad8, m.len8));
    }
    return _mm256_andnot_si256(bad, m.active);
}

// Lanes where the samples from..to steps away stay within `one` of p0/q0.
ZAV1_AVX2 __m256i Flat(Across& s, int from, int to, __m256i one) {
    __m256i bad = _mm256_setzero_si256();
    for (int k = from; k <= to; k++) {
        bad = _mm256_or_si256(bad, Exceeds(s.at(-k - 1), s.at(-1), one));
        bad = _mm256_or_si256(bad, Exceeds(s.at(k), s.at(0), one));
    }
    return _mm256_cmpeq_epi16(bad, _mm256_setzero_si256());
}

// The narrow filter of p1, p0, q0, q1 in the lanes of `mask`.
ZAV1_AVX2_INLINE void Narrow(Across& s, __m256i mask, const Params& m, int bitDepth) {
    int shift = bitDepth - 8;
    __m256i half = _mm256_set1_epi16(int16_t(0x80 << shift));
    __m256i lo = _mm256_set1_epi16(int16_t(-(1 << (bitDepth - 1))));
    __m256i hi = _mm256_set1_epi16(int16_t((1 << (bitDepth - 1)) - 1));
    auto clamp = [lo, hi](__m256i v)
                     ZAV1_AVX2 { return _mm256_min_epi16(_mm256_max_epi16(v, lo), hi); };
    __m256i ps1 = _mm256_sub_epi16(s.at(-2), half), ps0 = _mm256_sub_epi16(s.at(-1), half);
    __m256i qs0 = _mm256_sub_epi16(s.at(0), half), qs1 = _mm256_sub_epi16(s.at(1), half);
    __m256i hev =
        _mm256_or_si256(Exceeds(s.at(-2), s.at(-1), m.thresh), Exceeds(s.at(1), s.at(0), m.thresh));
    __m256i filter = _mm256_and_si256(hev, clamp(_mm256_sub_epi16(ps1, qs1)));
    __m256i d = _mm256_sub_epi16(qs0, ps0);
    filter = clamp(_mm256_add_epi16(filter, _mm256_add_epi16(d, _mm256_add_epi16(d, d))));
    __m256i filter1 = _mm256_srai_epi16(clamp(_mm256_add_epi16(filter, _mm256_set1_epi16(4))), 3);
    __m256i filter2 = _mm256_srai_epi16(clamp(_mm256_add_epi16(filter, _mm256_set1_epi16(3))), 3);
    __m256i f = _mm256_srai_epi16(_mm256_add_epi16(filter1, _mm256_set1_epi16(1)), 1);
    __m256i outer = _mm256_andnot_si256(hev, mask);
    s.at(0) = Select(mask, _mm256_add_epi16(clamp(_mm256_sub_epi16(qs0, filter1)), half), s.at(0));
    s.at(-1) =
        Select(mask, _mm256_add_epi16(clamp(_mm256_add_epi16(ps0, filter2)), half), s.at(-1));
    s.at(1) = Select(outer, _mm256_add_epi16(clamp(_mm256_sub_epi16(qs1, f)), half), s.at(1));
    s.at(-2) = Select(outer, _mm256_add_epi16(clamp(_mm256_add_epi16(ps1, f)), half), s.at(-2));
}

// The low-pass filter of the 2n samples nearest the edge: taps of weight
// one over i-n..i+n, doubled over i-n2..i+n2, reading the line clamped to
// -(n+1)..n; sums wrap unsigned and end below 2^16.
template <int n, int n2, int log2Size>
ZAV1_AVX2 void Smooth(Across& s, __m256i mask) {
    auto at = [&s](int k) -> __m256i& { return s.at(k < -(n + 1) ? -(n + 1) : k > n ? n : k); };
    __m256i window = _mm256_set1_epi16(1 << (log2Size - 1));
    for (int k = -2 * n; k <= 0; k++)
        window = _mm256_add_epi16(window, at(k));
    __m256i result[2 * n];
    for (int i = -n; i < n; i++) {
        __m256i inner = at(i);
        for (int k = 1; k <= n2; k++)
            inner = _mm256_add_epi16(inner, _mm256_add_epi16(at(i - k), at(i + k)));
        result[i + n] = _mm256_srli_epi16(_mm256_add_epi16(window, inner), log2Size);
        window = _mm256_add_epi16(window, _mm256_sub_epi16(at(i + n + 1), at(i - n)));
    }
    for (int i = -n; i < n; i++)
        s.at(i) = Select(mask, result[i + n], s.at(i));
}

// False when no lane changes.
ZAV1_AVX2 bool FilterLanes(Across& s, const Params& m, int plane, int bitDepth) {
    __m256i mask = FilterMask(s, m);
    if (!Any(mask)) return false;
    if (!m.anyWide) {
        Narrow(s, mask, m, bitDepth);
        return true;
    }
    __m256i one = _mm256_set1_epi16(int16_t(1 << (bitDepth - 8)));
    __m256i flat = _mm256_and_si256(_mm256_and_si256(mask, m.wide), Flat(s, 1, plane ? 2 : 3, one));
    __m256i flat2 = _mm256_setzero_si256();
    if (m.any16) flat2 = _mm256_and_si256(_mm256_and_si256(flat, m.wide16), Flat(s, 4, 6, one));
    Narrow(s, _mm256_andnot_si256(flat, mask), m, bitDepth);
    if (!Any(flat)) return true;
    if (plane) {
        Smooth<2, 1, 3>(s, flat);
        return true;
    }
    Smooth<3, 0, 3>(s, _mm256_andnot_si256(flat2, flat));
    if (Any(flat2)) Smooth<6, 1, 4>(s, flat2);
    return true;
}

} // namespace

ZAV1_AVX2 void ZAv1FilterEdgeQuadAvx2(uint16_t* p, int32_t stride, bool vertical, int plane,
                                      int bitDepth, const ZAv1EdgeQuad& quad) {
    Params m = MakeParams(quad, plane, bitDepth - 8);
    // Samples p7..q7 when a segment takes the 16-wide filter, else p3..q3;
    // the narrow filter alone reads and writes p1..q1.
    int reach = m.any16 ? 8 : m.anyWide || vertical ? 4 : 2;
    Across s;
    if (vertical) {
        LoadColumns(p, stride, -reach, 2 * reach, &s.at(-reach));
    } else {
        for (int k = -reach; k < reach; k++)
            s.at(k) = Load(p + k * int64_t(stride));
    }
    if (!FilterLanes(s, m, plane, bitDepth)) return;
    if (vertical) {
        StoreColumns(p, stride, -reach, 2 * reach, &s.at(-reach));
    } else {
        // The outermost samples read never change.
        int written = reach == 8 ? 6 : reach == 4 ? 3 : 2;
        for (int k = -written; k < written; k++)
            Store(p + k * int64_t(stride), s.at(k));
    }
}
#endif
