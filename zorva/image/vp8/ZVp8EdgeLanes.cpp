// Sixteen filter positions at once with SSE2 saturating byte arithmetic on
// signed values (pixel ^ 0x80): the saturations are RFC 6386's clamps.
#include "ZVp8EdgeLanes.h"

#include "ZVp8EdgeFilter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Sixteen rows of 8 bytes (p3..q3 across a vertical edge) into the lanes.
void GatherColumns(ZVp8EdgeLanes* e, const uint8_t* const rows[16]) {
    // A 16x8 byte transpose by widening interleaves. Each t holds two rows, each u four rows of
    // four columns, and v and w two whole columns of rows 0-7 and 8-15.
    __m128i t[8], u[8], v[4], w[4];
    for (int32_t i = 0; i < 8; i++)
        t[i] =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * i])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * i + 1])));
    for (int32_t i = 0; i < 4; i++) {
        u[2 * i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
        u[2 * i + 1] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    }
    for (int32_t i = 0; i < 2; i++) {
        v[2 * i] = _mm_unpacklo_epi32(u[i], u[i + 2]);
        v[2 * i + 1] = _mm_unpackhi_epi32(u[i], u[i + 2]);
        w[2 * i] = _mm_unpacklo_epi32(u[i + 4], u[i + 6]);
        w[2 * i + 1] = _mm_unpackhi_epi32(u[i + 4], u[i + 6]);
    }
    // Joining the halves gives one column per register: v[0] and w[0] hold columns 0 and 1, so
    // they fill px[0] and px[1].
    for (int32_t i = 0; i < 4; i++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e->px[2 * i]), _mm_unpacklo_epi64(v[i], w[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e->px[2 * i + 1]),
                         _mm_unpackhi_epi64(v[i], w[i]));
    }
}

// The lanes back into sixteen rows of 8 bytes.
void ScatterColumns(const ZVp8EdgeLanes& e, uint8_t* const rows[16]) {
    // The reverse transpose: a pairs neighbouring columns, b holds four columns of four rows, and
    // the last step joins columns 0-3 with 4-7.
    __m128i c[8], a[8], b[8];
    for (int32_t k = 0; k < 8; k++)
        c[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.px[k]));
    for (int32_t i = 0; i < 4; i++) {
        a[2 * i] = _mm_unpacklo_epi8(c[2 * i], c[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi8(c[2 * i], c[2 * i + 1]);
    }
    for (int32_t i = 0; i < 2; i++) {
        int32_t at = 4 * i; // columns 0-3, then 4-7
        b[at] = _mm_unpacklo_epi16(a[at], a[at + 2]);
        b[at + 1] = _mm_unpackhi_epi16(a[at], a[at + 2]);
        b[at + 2] = _mm_unpacklo_epi16(a[at + 1], a[at + 3]);
        b[at + 3] = _mm_unpackhi_epi16(a[at + 1], a[at + 3]);
    }
    for (int32_t i = 0; i < 4; i++) {
        __m128i lo = _mm_unpacklo_epi32(b[i], b[i + 4]), hi = _mm_unpackhi_epi32(b[i], b[i + 4]);
        // All 8 bytes of a row are written, p3 and q3 included, so px[0] and px[7] must still hold
        // what was gathered.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[4 * i]), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[4 * i + 1]), _mm_unpackhi_epi64(lo, lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[4 * i + 2]), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[4 * i + 3]), _mm_unpackhi_epi64(hi, hi));
    }
}
#endif

} // namespace

// Constant-size copies, so they compile to plain moves.
void ZVp8GatherAcross(ZVp8EdgeLanes* e, const uint8_t* a, const uint8_t* b, int32_t stride) {
    for (int32_t k = 0; k < 8; k++) {
        // k = 4 is q0, the row at the pointer itself; p3 lies four strides before it and q3 three
        // after.
        int32_t offset = (k - 4) * stride;
        if (b) {
            memcpy(&e->px[k][0], a + offset, 8);
            memcpy(&e->px[k][8], b + offset, 8);
        } else {
            memcpy(e->px[k], a + offset, 16);
        }
    }
}

void ZVp8ScatterAcross(const ZVp8EdgeLanes& e, uint8_t* a, uint8_t* b, int32_t stride) {
    // The filters change at most p2..q2, so the outer rows 0 and 7 are not written back.
    for (int32_t k = 1; k < 7; k++) {
        int32_t offset = (k - 4) * stride;
        if (b) {
            memcpy(a + offset, &e.px[k][0], 8);
            memcpy(b + offset, &e.px[k][8], 8);
        } else {
            memcpy(a + offset, e.px[k], 16);
        }
    }
}

void ZVp8GatherRows(ZVp8EdgeLanes* e, uint8_t* const rows[16]) {
#if defined(__SSE2__)
    GatherColumns(e, rows);
#else
    for (int32_t l = 0; l < 16; l++)
        for (int32_t k = 0; k < 8; k++)
            e->px[k][l] = rows[l][k];
#endif
}

void ZVp8ScatterRows(const ZVp8EdgeLanes& e, uint8_t* const rows[16]) {
#if defined(__SSE2__)
    ScatterColumns(e, rows);
#else
    for (int32_t l = 0; l < 16; l++)
        for (int32_t k = 1; k < 7; k++)
            rows[l][k] = e.px[k][l];
#endif
}

#if defined(__SSE2__)

namespace {

__m128i AbsDiff(__m128i a, __m128i b) {
    // One of the two saturating differences is 0, so the OR is the absolute difference: 10 and 14
    // give 0 | 4.
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Lanes where v <= limit: all ones.
__m128i AtMost(__m128i v, int32_t limit) {
    // The unsigned saturating subtraction leaves 0 exactly when v <= limit. The limit has to fit
    // in an unsigned byte.
    return _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(char(limit))), _mm_setzero_si128());
}

// Signed bytes shifted right arithmetically by `bits`.
__m128i Sra8(__m128i v, int32_t bits) {
    // SSE2 has no byte shift. Doubling each byte puts it in the high half of a 16-bit lane, and
    // the shift by 8 + bits then extends the sign and drops the copy.
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8 + bits);
    __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8 + bits);
    return _mm_packs_epi16(lo, hi);
}

// c8((weight * w + 63) >> 7) for signed bytes w.
__m128i Tap(__m128i w, int16_t weight) {
    __m128i k = _mm_set1_epi16(weight), r = _mm_set1_epi16(63);
    // Sign extension to 16 bits, where the products fit: for w = 127 and weight 27, (3429 + 63) >>
    // 7 = 27.
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(w, w), 8);
    __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(w, w), 8);
    lo = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, k), r), 7);
    hi = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, k), r), 7);
    return _mm_packs_epi16(lo, hi);
}

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    // Works bit by bit, so each mask byte has to be all ones or all zeros.
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

} // namespace

void ZVp8FilterLanes(ZVp8EdgeLanes* e, bool macroblockEdge, int32_t edgeLimit,
                     int32_t interiorLimit, int32_t hevThreshold) {
    // The names below are references into v, so assigning p2..q2 at the end also updates what the
    // store loop writes.
    __m128i v[8];
    for (int32_t k = 0; k < 8; k++)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e->px[k]));
    __m128i &p3 = v[0], &p2 = v[1], &p1 = v[2], &p0 = v[3], &q0 = v[4], &q1 = v[5], &q2 = v[6],
            &q3 = v[7];
    __m128i interior = _mm_max_epu8(_mm_max_epu8(AbsDiff(p3, p2), AbsDiff(p2, p1)),
                                    _mm_max_epu8(AbsDiff(q3, q2), AbsDiff(q2, q1)));
    // Kept apart from the other differences because the high edge variance test needs only these
    // two.
    __m128i inner = _mm_max_epu8(AbsDiff(p1, p0), AbsDiff(q1, q0));
    __m128i d0 = AbsDiff(p0, q0);
    // The 16-bit shift carries a bit from each upper byte into the top of the lower one; the 0x7f
    // mask removes it.
    __m128i half = _mm_and_si128(_mm_srli_epi16(AbsDiff(p1, q1), 1), _mm_set1_epi8(0x7f));
    // Saturation at 255 cannot let a strong edge pass as long as the limit is below 255.
    __m128i edge = _mm_adds_epu8(_mm_adds_epu8(d0, d0), half);
    __m128i mask = _mm_and_si128(AtMost(edge, edgeLimit),
                                 AtMost(_mm_max_epu8(interior, inner), interiorLimit));
    // There is no "greater than" helper, so hev is the inverse of AtMost: all ones where p1-p0 or
    // q1-q0 differs by more than the threshold.
    __m128i hev = _mm_xor_si128(AtMost(inner, hevThreshold), _mm_set1_epi8(-1));
    __m128i sign = _mm_set1_epi8(char(0x80));
    __m128i sp2 = _mm_xor_si128(p2, sign), sp1 = _mm_xor_si128(p1, sign);
    __m128i sp0 = _mm_xor_si128(p0, sign), sq0 = _mm_xor_si128(q0, sign);
    __m128i sq1 = _mm_xor_si128(q1, sign), sq2 = _mm_xor_si128(q2, sign);
    __m128i outer = _mm_subs_epi8(sp1, sq1);
    // Inner edges use the p1 - q1 term only in lanes with high edge variance; macroblock edges use
    // it in all lanes.
    if (!macroblockEdge) outer = _mm_and_si128(outer, hev);
    __m128i diff = _mm_subs_epi8(sq0, sp0);
    // Adding diff three times with saturation equals clamping outer + 3 * diff once, since the sum
    // moves in one direction only: 100 and 20 give 120, 127, 127.
    __m128i w = _mm_adds_epi8(_mm_adds_epi8(_mm_adds_epi8(outer, diff), diff), diff);
    // The common adjustment: p0 += c8(w + 3) >> 3, q0 -= c8(w + 4) >> 3.
    __m128i a = Sra8(_mm_adds_epi8(w, _mm_set1_epi8(4)), 3);
    // The roundings differ so that p0 and q0 do not both move on a tie: w = 4 gives a = 1 but b =
    // 0.
    __m128i b = Sra8(_mm_adds_epi8(w, _mm_set1_epi8(3)), 3);
    __m128i np0 = _mm_adds_epi8(sp0, b), nq0 = _mm_subs_epi8(sq0, a);
    __m128i np1 = sp1, nq1 = sq1, np2 = sp2, nq2 = sq2;
    if (macroblockEdge) {
        // Lanes with low variance spread the correction over three pixels a side instead: w = 64
        // moves them by 13, 9 and 4 going outwards. Lanes with high variance keep the common
        // adjustment and leave p1, p2, q1 and q2 alone.
        __m128i t27 = Tap(w, 27), t18 = Tap(w, 18), t9 = Tap(w, 9);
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
    // Back to unsigned pixels. Lanes that failed the limits take the original value, whatever was
    // computed for them above.
    p2 = Select(mask, _mm_xor_si128(np2, sign), p2);
    p1 = Select(mask, _mm_xor_si128(np1, sign), p1);
    p0 = Select(mask, _mm_xor_si128(np0, sign), p0);
    q0 = Select(mask, _mm_xor_si128(nq0, sign), q0);
    q1 = Select(mask, _mm_xor_si128(nq1, sign), q1);
    q2 = Select(mask, _mm_xor_si128(nq2, sign), q2);
    for (int32_t k = 1; k < 7; k++)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e->px[k]), v[k]);
}

#else

void ZVp8FilterLanes(ZVp8EdgeLanes* e, bool macroblockEdge, int32_t edgeLimit,
                     int32_t interiorLimit, int32_t hevThreshold) {
    for (int32_t l = 0; l < 16; l++) {
        // The lanes are stored as eight rows of 16 bytes, so a step of 16 goes from one pixel
        // across the edge to the next.
        uint8_t* q0 = &e->px[4][l];
        if (macroblockEdge)
            zvp8::FilterMbEdge(q0, 16, edgeLimit, interiorLimit, hevThreshold);
        else
            zvp8::FilterInnerEdge(q0, 16, edgeLimit, interiorLimit, hevThreshold);
    }
}

#endif
