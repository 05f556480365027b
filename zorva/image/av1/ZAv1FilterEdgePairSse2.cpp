// The eight-position deblocking step in 16-bit lanes: every sample, sum and
// filter value of 8- to 12-bit video fits (the widest sum is 16 samples plus
// rounding, at most 65528, taken unsigned). Each lane keeps its own
// segment's limits and filter size, and the masks pick per lane between the
// narrow filter and the 6-, 8- and 16-wide smoothing.
#if defined(__x86_64__)
#include "ZAv1EdgePair.h"
#include "ZSse2Transpose.h"

#include <emmintrin.h>

namespace {

// The samples across the edge: x[8 + k] for k = -8..7 (q0 at k = 0).
struct Across {
    __m128i x[16];
    __m128i& at(int k) { return x[8 + k]; }
};

__m128i Load(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void Store(uint16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Columns first..first+15 (or +7) of eight rows, turned into one vector
// per column; and back.
void LoadColumns(const uint16_t* p, int64_t stride, int first, int count, __m128i* cols) {
    for (int block = 0; block < count; block += 8) {
        for (int r = 0; r < 8; r++)
            cols[block + r] = Load(p + r * stride + first + block);
        ZSse2Transpose8x8(cols + block);
    }
}

void StoreColumns(uint16_t* p, int64_t stride, int first, int count, __m128i* cols) {
    for (int block = 0; block < count; block += 8) {
        ZSse2Transpose8x8(cols + block);
        for (int r = 0; r < 8; r++)
            Store(p + r * stride + first + block, cols[block + r]);
    }
}

__m128i AbsDiff(__m128i a, __m128i b) {
    return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
}

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__m128i Lanes(int first, int second) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(first)), _mm_set1_epi16(int16_t(second)));
}

struct Params {
    __m128i active, len6, len8, wide, wide16, limit, blimit, thresh;
};

Params MakeParams(const ZAv1EdgePair& pair, int plane, int shift) {
    auto lanes = [&](auto f) { return Lanes(f(0), f(1)); };
    auto flag = [](bool on) { return on ? -1 : 0; };
    const int* fs = pair.filterSize;
    const ZAv1EdgeStrength* st = pair.strength;
    Params m;
    m.active = lanes([&](int i) { return flag(fs[i] != 0); });
    m.len6 = lanes([&](int i) { return flag(fs[i] >= 8); });
    m.len8 = lanes([&](int i) { return flag(plane == 0 && fs[i] >= 8); });
    m.wide = m.len6;
    m.wide16 = lanes([&](int i) { return flag(fs[i] >= 16); });
    m.limit = lanes([&](int i) { return st[i].limit << shift; });
    m.blimit = lanes([&](int i) { return st[i].blimit << shift; });
    m.thresh = lanes([&](int i) { return st[i].thresh << shift; });
    return m;
}

// Lanes whose position is filtered at all.
__m128i FilterMask(Across& s, const Params& m) {
    __m128i p0 = s.at(-1), p1 = s.at(-2), q0 = s.at(0), q1 = s.at(1);
    __m128i bad = _mm_or_si128(_mm_cmpgt_epi16(AbsDiff(p1, p0), m.limit),
                               _mm_cmpgt_epi16(AbsDiff(q1, q0), m.limit));
    __m128i edge =
        _mm_add_epi16(_mm_slli_epi16(AbsDiff(p0, q0), 1), _mm_srli_epi16(AbsDiff(p1, q1), 1));
    bad = _mm_or_si128(bad, _mm_cmpgt_epi16(edge, m.blimit));
    __m128i bad6 = _mm_or_si128(_mm_cmpgt_epi16(AbsDiff(s.at(-3), p1), m.limit),
                                _mm_cmpgt_epi16(AbsDiff(s.at(2), q1), m.limit));
    bad = _mm_or_si128(bad, _mm_and_si128(bad6, m.len6));
    __m128i bad8 = _mm_or_si128(_mm_cmpgt_epi16(AbsDiff(s.at(-4), s.at(-3)), m.limit),
                                _mm_cmpgt_epi16(AbsDiff(s.at(3), s.at(2)), m.limit));
    bad = _mm_or_si128(bad, _mm_and_si128(bad8, m.len8));
    return _mm_andnot_si128(bad, m.active);
}

// Lanes where the samples from..to steps away stay within `one` of p0/q0.
__m128i Flat(Across& s, int from, int to, __m128i one) {
    __m128i bad = _mm_setzero_si128();
    for (int k = from; k <= to; k++) {
        bad = _mm_or_si128(bad, _mm_cmpgt_epi16(AbsDiff(s.at(-k - 1), s.at(-1)), one));
        bad = _mm_or_si128(bad, _mm_cmpgt_epi16(AbsDiff(s.at(k), s.at(0)), one));
    }
    return _mm_cmpeq_epi16(bad, _mm_setzero_si128());
}

// The narrow filter of p1, p0, q0, q1 into out, in the lanes of `mask`.
void Narrow(Across& s, Across& out, __m128i mask, const Params& m, int bitDepth) {
    int shift = bitDepth - 8;
    __m128i half = _mm_set1_epi16(int16_t(0x80 << shift));
    __m128i lo = _mm_set1_epi16(int16_t(-(1 << (bitDepth - 1))));
    __m128i hi = _mm_set1_epi16(int16_t((1 << (bitDepth - 1)) - 1));
    auto clamp = [&](__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); };
    __m128i ps1 = _mm_sub_epi16(s.at(-2), half), ps0 = _mm_sub_epi16(s.at(-1), half);
    __m128i qs0 = _mm_sub_epi16(s.at(0), half), qs1 = _mm_sub_epi16(s.at(1), half);
    __m128i hev = _mm_or_si128(_mm_cmpgt_epi16(AbsDiff(s.at(-2), s.at(-1)), m.thresh),
                               _mm_cmpgt_epi16(AbsDiff(s.at(1), s.at(0)), m.thresh));
    __m128i filter = _mm_and_si128(hev, clamp(_mm_sub_epi16(ps1, qs1)));
    __m128i d = _mm_sub_epi16(qs0, ps0);
    filter = clamp(_mm_add_epi16(filter, _mm_add_epi16(d, _mm_add_epi16(d, d))));
    __m128i filter1 = _mm_srai_epi16(clamp(_mm_add_epi16(filter, _mm_set1_epi16(4))), 3);
    __m128i filter2 = _mm_srai_epi16(clamp(_mm_add_epi16(filter, _mm_set1_epi16(3))), 3);
    out.at(0) = Select(mask, _mm_add_epi16(clamp(_mm_sub_epi16(qs0, filter1)), half), out.at(0));
    out.at(-1) = Select(mask, _mm_add_epi16(clamp(_mm_add_epi16(ps0, filter2)), half), out.at(-1));
    __m128i f = _mm_srai_epi16(_mm_add_epi16(filter1, _mm_set1_epi16(1)), 1);
    __m128i outer = _mm_andnot_si128(hev, mask);
    out.at(1) = Select(outer, _mm_add_epi16(clamp(_mm_sub_epi16(qs1, f)), half), out.at(1));
    out.at(-2) = Select(outer, _mm_add_epi16(clamp(_mm_add_epi16(ps1, f)), half), out.at(-2));
}

// The low-pass filter of the 2n samples nearest the edge: taps of weight
// one over i-n..i+n, doubled over i-n2..i+n2, reading the line clamped to
// -(n+1)..n; sums wrap unsigned and end below 2^16.
template <int n, int n2, int log2Size>
void Smooth(Across& s, Across& out, __m128i mask) {
    auto at = [&](int k) { return s.at(k < -(n + 1) ? -(n + 1) : k > n ? n : k); };
    __m128i window = _mm_set1_epi16(1 << (log2Size - 1));
    for (int k = -2 * n; k <= 0; k++)
        window = _mm_add_epi16(window, at(k));
    __m128i result[2 * n];
    for (int i = -n; i < n; i++) {
        __m128i inner = at(i);
        for (int k = 1; k <= n2; k++)
            inner = _mm_add_epi16(inner, _mm_add_epi16(at(i - k), at(i + k)));
        result[i + n] = _mm_srli_epi16(_mm_add_epi16(window, inner), log2Size);
        window = _mm_add_epi16(window, _mm_sub_epi16(at(i + n + 1), at(i - n)));
    }
    for (int i = -n; i < n; i++)
        out.at(i) = Select(mask, result[i + n], out.at(i));
}

bool Any(__m128i mask) {
    return _mm_movemask_epi8(mask) != 0;
}

// False when no lane changes.
bool FilterLanes(Across& s, Across& out, const Params& m, int plane, int bitDepth) {
    __m128i mask = FilterMask(s, m);
    if (!Any(mask)) return false;
    out = s;
    __m128i one = _mm_set1_epi16(int16_t(1 << (bitDepth - 8)));
    __m128i flat = _mm_and_si128(_mm_and_si128(mask, m.wide), Flat(s, 1, plane ? 2 : 3, one));
    Narrow(s, out, _mm_andnot_si128(flat, mask), m, bitDepth);
    if (!Any(flat)) return true;
    if (plane) {
        Smooth<2, 1, 3>(s, out, flat);
        return true;
    }
    __m128i flat2 = _mm_and_si128(_mm_and_si128(flat, m.wide16), Flat(s, 4, 6, one));
    Smooth<3, 0, 3>(s, out, _mm_andnot_si128(flat2, flat));
    if (Any(flat2)) Smooth<6, 1, 4>(s, out, flat2);
    return true;
}

} // namespace

void ZAv1FilterEdgePairSse2(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                            const ZAv1EdgePair& pair) {
    Params m = MakeParams(pair, plane, bitDepth - 8);
    // Samples p7..q7 when a segment takes the 16-wide filter, else p3..q3.
    int reach = pair.filterSize[0] >= 16 || pair.filterSize[1] >= 16 ? 8 : 4;
    Across s, out;
    if (vertical) {
        LoadColumns(p, stride, -reach, 2 * reach, &s.at(-reach));
    } else {
        for (int k = -reach; k < reach; k++)
            s.at(k) = Load(p + k * int64_t(stride));
    }
    if (reach == 4) {
        for (int k = 4; k < 8; k++)
            s.at(-k - 1) = s.at(k) = _mm_setzero_si128();
    }
    if (!FilterLanes(s, out, m, plane, bitDepth)) return;
    if (vertical) {
        StoreColumns(p, stride, -reach, 2 * reach, &out.at(-reach));
    } else {
        for (int k = -reach; k < reach; k++)
            Store(p + k * int64_t(stride), out.at(k));
    }
}
#endif
