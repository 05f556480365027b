// The normal loop filter over 16 lanes at once with SSE2 saturating byte
// arithmetic on signed values (pixel ^ 0x80): the saturations are RFC 6386's
// clamps. Each lane holds the eight pixels p3..q3 across one edge position.
// Luma edges fill the 16 lanes with one macroblock edge; chroma edges put U
// in lanes 0-7 and V in 8-15. Everything is inline so that the lanes stay in
// registers from gathering to scattering.
#pragma once

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

struct ZVp8EdgeLanes {
    __m128i px[8]; // px[k] byte l: lane l; k = 0..3 p3..p0, 4..7 q0..q3
};

namespace zvp8 {

inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void Store8(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i AbsDiff(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Lanes where v <= limit: all ones.
inline __m128i AtMost(__m128i v, int32_t limit) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(char(limit))), _mm_setzero_si128());
}

// Signed bytes shifted right arithmetically by `bits`.
inline __m128i Sra8(__m128i v, int32_t bits) {
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8 + bits);
    __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8 + bits);
    return _mm_packs_epi16(lo, hi);
}

// The macroblock-edge filter's three taps c8((k * w + 63) >> 7) for signed
// bytes w and k = 27, 18 and 9: one multiplication by 9, then sums (no sum
// leaves 16 bits for |w| <= 128).
struct Taps {
    __m128i t27, t18, t9;
};

inline __m128i Shift7(__m128i lo, __m128i hi) {
    return _mm_packs_epi16(_mm_srai_epi16(lo, 7), _mm_srai_epi16(hi, 7));
}

inline Taps MacroblockTaps(__m128i w) {
    __m128i nine = _mm_set1_epi16(9), r = _mm_set1_epi16(63);
    __m128i lo = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(w, w), 8), nine);
    __m128i hi = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(w, w), 8), nine);
    __m128i lo9 = _mm_add_epi16(lo, r), hi9 = _mm_add_epi16(hi, r);
    __m128i lo18 = _mm_add_epi16(lo9, lo), hi18 = _mm_add_epi16(hi9, hi);
    __m128i lo27 = _mm_add_epi16(lo18, lo), hi27 = _mm_add_epi16(hi18, hi);
    return {Shift7(lo27, hi27), Shift7(lo18, hi18), Shift7(lo9, hi9)};
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

} // namespace zvp8

namespace zvp8 {

// Row l of a vertical edge's sixteen, four pixels left of the edge: `a`'s
// rows, or with kPair rows 0-7 of `a` and then rows 0-7 of `b`.
template <bool kPair>
[[gnu::always_inline]] inline uint8_t* EdgeRow(uint8_t* a, uint8_t* b, int32_t stride, int32_t l) {
    return (kPair && l >= 8 ? b + (l - 8) * stride : a + l * stride) - 4;
}

} // namespace zvp8

// A horizontal edge: lane l's pixels are at a + l + (k - 4) * stride, p3
// at k = 0, `a` being the first row below the edge; with kPair, lanes 0-7
// come from `a` and 8-15 from `b`. The loops are unrolled so that the
// lanes stay in registers.
template <bool kPair>
[[gnu::always_inline]] inline void ZVp8GatherAcross(ZVp8EdgeLanes* e, const uint8_t* a,
                                                    const uint8_t* b, int32_t stride) {
#pragma GCC unroll 8
    for (int32_t k = 0; k < 8; k++) {
        int32_t offset = (k - 4) * stride;
        if constexpr (kPair)
            e->px[k] = _mm_unpacklo_epi64(zvp8::Load8(a + offset), zvp8::Load8(b + offset));
        else
            e->px[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + offset));
    }
}

// Writes p2..q2 of the lanes back.
template <bool kPair>
[[gnu::always_inline]] inline void ZVp8ScatterAcross(const ZVp8EdgeLanes& e, uint8_t* a, uint8_t* b,
                                                     int32_t stride) {
#pragma GCC unroll 8
    for (int32_t k = 1; k < 7; k++) {
        int32_t offset = (k - 4) * stride;
        if constexpr (kPair) {
            zvp8::Store8(a + offset, e.px[k]);
            zvp8::Store8(b + offset, _mm_unpackhi_epi64(e.px[k], e.px[k]));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + offset), e.px[k]);
        }
    }
}

// A vertical edge, `a` (and `b`) the first column right of it: lane l's
// eight pixels are the row zvp8::EdgeRow(l) (p3 at 0), one transpose of
// sixteen rows of 8 bytes.
template <bool kPair>
[[gnu::always_inline]] inline void ZVp8GatherRows(ZVp8EdgeLanes* e, uint8_t* a, uint8_t* b,
                                                  int32_t stride) {
    using zvp8::EdgeRow;
    __m128i t[8], u[8], v[4], w[4];
#pragma GCC unroll 8
    for (int32_t i = 0; i < 8; i++)
        t[i] = _mm_unpacklo_epi8(zvp8::Load8(EdgeRow<kPair>(a, b, stride, 2 * i)),
                                 zvp8::Load8(EdgeRow<kPair>(a, b, stride, 2 * i + 1)));
#pragma GCC unroll 8
    for (int32_t i = 0; i < 4; i++) {
        u[2 * i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
        u[2 * i + 1] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < 2; i++) {
        v[2 * i] = _mm_unpacklo_epi32(u[i], u[i + 2]);
        v[2 * i + 1] = _mm_unpackhi_epi32(u[i], u[i + 2]);
        w[2 * i] = _mm_unpacklo_epi32(u[i + 4], u[i + 6]);
        w[2 * i + 1] = _mm_unpackhi_epi32(u[i + 4], u[i + 6]);
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < 4; i++) {
        e->px[2 * i] = _mm_unpacklo_epi64(v[i], w[i]);
        e->px[2 * i + 1] = _mm_unpackhi_epi64(v[i], w[i]);
    }
}

// Writes bytes 1..6 (p2..q2) of the lanes back into the rows.
template <bool kPair>
[[gnu::always_inline]] inline void ZVp8ScatterRows(const ZVp8EdgeLanes& e, uint8_t* a, uint8_t* b,
                                                   int32_t stride) {
    using zvp8::EdgeRow;
    __m128i c[8], d[8];
#pragma GCC unroll 8
    for (int32_t i = 0; i < 4; i++) {
        c[2 * i] = _mm_unpacklo_epi8(e.px[2 * i], e.px[2 * i + 1]);
        c[2 * i + 1] = _mm_unpackhi_epi8(e.px[2 * i], e.px[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < 2; i++) {
        int32_t at = 4 * i; // columns 0-3, then 4-7
        d[at] = _mm_unpacklo_epi16(c[at], c[at + 2]);
        d[at + 1] = _mm_unpackhi_epi16(c[at], c[at + 2]);
        d[at + 2] = _mm_unpacklo_epi16(c[at + 1], c[at + 3]);
        d[at + 3] = _mm_unpackhi_epi16(c[at + 1], c[at + 3]);
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < 4; i++) {
        __m128i lo = _mm_unpacklo_epi32(d[i], d[i + 4]), hi = _mm_unpackhi_epi32(d[i], d[i + 4]);
        zvp8::Store8(EdgeRow<kPair>(a, b, stride, 4 * i), lo);
        zvp8::Store8(EdgeRow<kPair>(a, b, stride, 4 * i + 1), _mm_unpackhi_epi64(lo, lo));
        zvp8::Store8(EdgeRow<kPair>(a, b, stride, 4 * i + 2), hi);
        zvp8::Store8(EdgeRow<kPair>(a, b, stride, 4 * i + 3), _mm_unpackhi_epi64(hi, hi));
    }
}

// The macroblock-edge or the inner-edge filter on every lane, each behind
// the mask test, exactly as the one-position functions. False when no lane
// passes the mask: the lanes are unchanged and need no writing back.
[[gnu::always_inline]] inline bool ZVp8FilterLanes(ZVp8EdgeLanes* e, bool macroblockEdge,
                                                   int32_t edgeLimit, int32_t interiorLimit,
                                                   int32_t hevThreshold) {
    using namespace zvp8;
    __m128i* v = e->px;
    __m128i &p3 = v[0], &p2 = v[1], &p1 = v[2], &p0 = v[3], &q0 = v[4], &q1 = v[5], &q2 = v[6],
            &q3 = v[7];
    __m128i interior = _mm_max_epu8(_mm_max_epu8(AbsDiff(p3, p2), AbsDiff(p2, p1)),
                                    _mm_max_epu8(AbsDiff(q3, q2), AbsDiff(q2, q1)));
    __m128i inner = _mm_max_epu8(AbsDiff(p1, p0), AbsDiff(q1, q0));
    __m128i d0 = AbsDiff(p0, q0);
    __m128i half = _mm_and_si128(_mm_srli_epi16(AbsDiff(p1, q1), 1), _mm_set1_epi8(0x7f));
    __m128i edge = _mm_adds_epu8(_mm_adds_epu8(d0, d0), half);
    __m128i mask = _mm_and_si128(AtMost(edge, edgeLimit),
                                 AtMost(_mm_max_epu8(interior, inner), interiorLimit));
    if (_mm_movemask_epi8(mask) == 0) return false;
    __m128i hev = _mm_xor_si128(AtMost(inner, hevThreshold), _mm_set1_epi8(-1));
    __m128i sign = _mm_set1_epi8(char(0x80));
    __m128i sp2 = _mm_xor_si128(p2, sign), sp1 = _mm_xor_si128(p1, sign);
    __m128i sp0 = _mm_xor_si128(p0, sign), sq0 = _mm_xor_si128(q0, sign);
    __m128i sq1 = _mm_xor_si128(q1, sign), sq2 = _mm_xor_si128(q2, sign);
    __m128i outer = _mm_subs_epi8(sp1, sq1);
    if (!macroblockEdge) outer = _mm_and_si128(outer, hev);
    __m128i diff = _mm_subs_epi8(sq0, sp0);
    __m128i w = _mm_adds_epi8(_mm_adds_epi8(_mm_adds_epi8(outer, diff), diff), diff);
    // The common adjustment: p0 += c8(w + 3) >> 3, q0 -= c8(w + 4) >> 3.
    __m128i a = Sra8(_mm_adds_epi8(w, _mm_set1_epi8(4)), 3);
    __m128i b = Sra8(_mm_adds_epi8(w, _mm_set1_epi8(3)), 3);
    __m128i np0 = _mm_adds_epi8(sp0, b), nq0 = _mm_subs_epi8(sq0, a);
    __m128i np1 = sp1, nq1 = sq1, np2 = sp2, nq2 = sq2;
    if (macroblockEdge) {
        Taps taps = MacroblockTaps(w);
        __m128i t27 = taps.t27, t18 = taps.t18, t9 = taps.t9;
        np0 = Select(hev, np0, _mm_adds_epi8(sp0, t27));
        nq0 = Select(hev, nq0, _mm_subs_epi8(sq0, t27));
        np1 = Select(hev, sp1, _mm_adds_epi8(sp1, t18));
        nq1 = Select(hev, sq1, _mm_subs_epi8(sq1, t18));
        np2 = Select(hev, sp2, _mm_adds_epi8(sp2, t9));
        nq2 = Select(hev, sq2, _mm_subs_epi8(sq2, t9));
    } else {
        // (a + 1) >> 1 moves p1 and q1 where the edge variance is low.
        __m128i a2 = _mm_andnot_si128(hev, Sra8(_mm_adds_epi8(a, _mm_set1_epi8(1)), 1));
        np1 = _mm_adds_epi8(sp1, a2);
        nq1 = _mm_subs_epi8(sq1, a2);
    }
    p2 = Select(mask, _mm_xor_si128(np2, sign), p2);
    p1 = Select(mask, _mm_xor_si128(np1, sign), p1);
    p0 = Select(mask, _mm_xor_si128(np0, sign), p0);
    q0 = Select(mask, _mm_xor_si128(nq0, sign), q0);
    q1 = Select(mask, _mm_xor_si128(nq1, sign), q1);
    q2 = Select(mask, _mm_xor_si128(nq2, sign), q2);
    return true;
}
