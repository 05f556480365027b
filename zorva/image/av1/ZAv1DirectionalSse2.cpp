// Directional zones eight samples at a time in SSE2 16-bit lanes. The edge
// is narrowed once, split into even and odd samples when upsampled so that
// a run of taps stays contiguous, and pmaddwd weighs each pair exactly in
// 32 bits. Runs along the left edge are columns of the block: they are
// computed into a transposed buffer and turned into rows at the end.
#include "ZAv1DirectionalKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// The longest run read: 2 * 64 + 64 taps plus a vector and a tap.
constexpr int kLaneLength = 224;
// Column stride of the transposed buffers: 64 rows and a vector's overrun.
constexpr int kColumnStride = 72;

// edge[first + step * k + phase] in lane[phase][k], the index clamped to
// [low, last], which a run may read past at its ends.
struct Lanes {
    alignas(16) int16_t lane[2][kLaneLength];
    int first, step;
};

void Narrow(const int32_t* edge, int first, int low, int last, int step, int count, Lanes* l) {
    l->first = first;
    l->step = step;
    for (int p = 0; p < step; p++)
        for (int k = 0; k < count; k++) {
            int at = first + step * k + p;
            at = at < low ? low : at > last ? last : at;
            l->lane[p][k] = int16_t(edge[at]);
        }
}

// The two taps of a run starting at edge index base: a[j] = edge[base +
// step * j] and b[j] the sample after it.
struct Taps {
    const int16_t *a, *b;
};

Taps At(const Lanes& l, int32_t base) {
    int k = base - l.first;
    if (l.step == 1) return {l.lane[0] + k, l.lane[0] + k + 1};
    int m = k >> 1;
    if (k & 1) return {l.lane[1] + m, l.lane[0] + m + 1};
    return {l.lane[0] + m, l.lane[1] + m};
}

__m128i Load(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void Store(int16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// (32 - shift, shift) in every pair of lanes.
__m128i Weights(int32_t shift) {
    return _mm_set1_epi32(int32_t((uint32_t(shift) << 16) | uint32_t(32 - shift)));
}

// Lanes j .. j + 7 of the run: Round2(a * (32 - shift) + b * shift, 5).
__m128i Interpolate8(const Taps& t, int j, __m128i weights) {
    __m128i a = Load(t.a + j), b = Load(t.b + j), round = _mm_set1_epi32(16);
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 5),
                           _mm_srai_epi32(_mm_add_epi32(hi, round), 5));
}

uint16_t* Row(const ZAv1IntraBlock& b, int i) {
    return b.out + int64_t(i) * b.stride;
}

// The low w (4 or a multiple of 8) lanes of v .. into the row.
void StoreRow(uint16_t* row, int w, const int16_t* v) {
    if (w == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), Load(v));
        return;
    }
    for (int j = 0; j < w; j += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), Load(v + j));
}

// Eight columns of eight as eight rows.
void Transpose8(__m128i r[8]) {
    __m128i t[8], u[8];
    for (int k = 0; k < 4; k++) {
        t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; k++) {
        u[4 * k] = _mm_unpacklo_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm_unpackhi_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm_unpacklo_epi32(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm_unpackhi_epi32(t[4 * k + 1], t[4 * k + 3]);
    }
    for (int k = 0; k < 4; k++) {
        r[2 * k] = _mm_unpacklo_epi64(u[k], u[k + 4]);
        r[2 * k + 1] = _mm_unpackhi_epi64(u[k], u[k + 4]);
    }
}

// The block from its columns (column j at cols + j * kColumnStride, at
// least eight columns of at least eight rows defined).
void StoreColumns(const ZAv1IntraBlock& b, const int16_t* cols) {
    for (int i0 = 0; i0 < b.h; i0 += 8)
        for (int j0 = 0; j0 < b.w; j0 += 8) {
            __m128i r[8];
            for (int k = 0; k < 8; k++)
                r[k] = Load(cols + (j0 + k) * kColumnStride + i0);
            Transpose8(r);
            for (int m = 0; m < 8 && i0 + m < b.h; m++) {
                uint16_t* out = Row(b, i0 + m) + j0;
                if (b.w == 4)
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), r[m]);
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r[m]);
            }
        }
}

int Vector(int n) {
    return n < 8 ? 8 : n;
}

} // namespace

void ZAv1DirectionalAbove(const ZAv1IntraBlock& b, const int32_t* above, int32_t dx, int upAbove) {
    int step = 1 << upAbove;
    int32_t maxBase = (b.w + b.h - 1) << upAbove;
    Lanes l;
    Narrow(above, 0, 0, maxBase, step, maxBase / step + Vector(b.w) + 1, &l);
    alignas(16) int16_t run[64];
    for (int i = 0; i < b.h; i++) {
        int32_t idx = (i + 1) * dx;
        int32_t base = idx >> (6 - upAbove);
        if (base >= maxBase) {
            // Every later row lies past the edge's end too.
            __m128i last = _mm_set1_epi16(int16_t(above[maxBase]));
            for (int j = 0; j < b.w; j += 8)
                Store(run + j, last);
            for (; i < b.h; i++)
                StoreRow(Row(b, i), b.w, run);
            return;
        }
        Taps t = At(l, base);
        __m128i weights = Weights(((idx << upAbove) >> 1) & 0x1F);
        for (int j = 0; j < b.w; j += 8)
            Store(run + j, Interpolate8(t, j, weights));
        StoreRow(Row(b, i), b.w, run);
    }
}

void ZAv1DirectionalLeft(const ZAv1IntraBlock& b, const int32_t* left, int32_t dy, int upLeft) {
    int step = 1 << upLeft;
    int32_t baseMax = (b.w * dy) >> (6 - upLeft);
    int count = baseMax / step + Vector(b.h) + 2;
    if (count > kLaneLength) return ZAv1DirectionalLeftPlain(b, left, dy, upLeft);
    Lanes l;
    Narrow(left, 0, 0, (b.w + b.h - 1) << upLeft, step, count, &l);
    alignas(16) int16_t cols[64 * kColumnStride];
    for (int j = 0; j < b.w; j++) {
        int32_t idx = (j + 1) * dy;
        Taps t = At(l, idx >> (6 - upLeft));
        __m128i weights = Weights(((idx << upLeft) >> 1) & 0x1F);
        for (int i = 0; i < b.h; i += 8)
            Store(cols + j * kColumnStride + i, Interpolate8(t, i, weights));
    }
    // A 4-wide block still transposes eight columns.
    for (int j = b.w; j < 8; j++)
        for (int i = 0; i < b.h; i += 8)
            Store(cols + j * kColumnStride + i, _mm_setzero_si128());
    StoreColumns(b, cols);
}

void ZAv1DirectionalBoth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                         int32_t dx, int32_t dy, int upAbove, int upLeft) {
    int stepA = 1 << upAbove, stepL = 1 << upLeft;
    // Row i takes columns from start[i] on from the above edge, which
    // never decreases down the block.
    int start[64];
    int32_t aboveBase[64];
    for (int i = 0; i < b.h; i++) {
        int32_t base = -((i + 1) * dx) >> (6 - upAbove);
        int32_t need = -stepA - base;
        int j0 = need <= 0 ? 0 : (need + stepA - 1) >> upAbove;
        start[i] = j0 < b.w ? j0 : b.w;
        aboveBase[i] = base;
    }
    alignas(16) int16_t cols[64 * kColumnStride];
    int columns = start[b.h - 1];
    if (columns > 0) {
        Lanes ll;
        Narrow(left, -stepL, -stepL, (b.h - 1) << upLeft, stepL, b.h + 16, &ll);
        for (int j = 0, i0 = 0; j < columns; j++) {
            while (start[i0] <= j)
                i0++;
            int32_t idx = (i0 << 6) - (j + 1) * dy;
            int32_t base = idx >> (6 - upLeft);
            // Taps left of the corner never occur; the plain path says what.
            if (base < -stepL)
                return ZAv1DirectionalBothPlain(b, above, left, dx, dy, upAbove, upLeft);
            Taps t = At(ll, base);
            __m128i weights = Weights(((idx * stepL) >> 1) & 0x1F);
            for (int k = 0; i0 + k < b.h; k += 8)
                Store(cols + j * kColumnStride + i0 + k, Interpolate8(t, k, weights));
        }
    }
    Lanes la;
    Narrow(above, -stepA, -stepA, (b.w - 1) << upAbove, stepA, b.w + 16, &la);
    alignas(16) int16_t run[64 + 8];
    for (int i = 0; i < b.h; i++) {
        int j0 = start[i];
        for (int j = 0; j < j0; j++)
            run[j] = cols[j * kColumnStride + i];
        if (j0 < b.w) {
            int32_t base = aboveBase[i] + (j0 << upAbove);
            int32_t idx = (j0 << 6) - (i + 1) * dx;
            Taps t = At(la, base);
            __m128i weights = Weights(((idx * stepA) >> 1) & 0x1F);
            for (int k = 0; j0 + k < b.w; k += 8)
                Store(run + j0 + k, Interpolate8(t, k, weights));
        }
        StoreRow(Row(b, i), b.w, run);
    }
}

#else

void ZAv1DirectionalAbove(const ZAv1IntraBlock& b, const int32_t* above, int32_t dx, int upAbove) {
    ZAv1DirectionalAbovePlain(b, above, dx, upAbove);
}
void ZAv1DirectionalBoth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                         int32_t dx, int32_t dy, int upAbove, int upLeft) {
    ZAv1DirectionalBothPlain(b, above, left, dx, dy, upAbove, upLeft);
}
void ZAv1DirectionalLeft(const ZAv1IntraBlock& b, const int32_t* left, int32_t dy, int upLeft) {
    ZAv1DirectionalLeftPlain(b, left, dy, upLeft);
}

#endif
