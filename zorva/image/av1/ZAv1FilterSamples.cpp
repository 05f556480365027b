// The deblocking filters across one sample position of an edge: the masks
// that choose between no filter, the narrow filter and the 6/8/16-wide
// low-pass filters.
#include "ZAv1LoopFilter.h"

#include "ZAv1Math.h"

namespace {

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

// The samples across the edge, v[8 + k] for k = -8..7 (q0 at k = 0), read
// once; only as many as the filter size reaches.
struct Line {
    int32_t v[16];
    int32_t at(int k) const { return v[8 + k]; }
};

// The filter mask (false: the position is left alone).
bool FilterMask(const Line& s, int filterLen, int32_t limit, int32_t blimit) {
    int32_t p0 = s.at(-1), p1 = s.at(-2), q0 = s.at(0), q1 = s.at(1);
    if (Abs(p1 - p0) > limit || Abs(q1 - q0) > limit ||
        Abs(p0 - q0) * 2 + Abs(p1 - q1) / 2 > blimit)
        return false;
    if (filterLen >= 6 && (Abs(s.at(-3) - p1) > limit || Abs(s.at(2) - q1) > limit)) return false;
    if (filterLen >= 8 && (Abs(s.at(-4) - s.at(-3)) > limit || Abs(s.at(3) - s.at(2)) > limit))
        return false;
    return true;
}

// Every sample from `from` to `to` steps away from p0 and q0 within `one`.
bool Flat(const Line& s, int from, int to, int32_t one) {
    int32_t p0 = s.at(-1), q0 = s.at(0);
    for (int k = from; k <= to; k++)
        if (Abs(s.at(-k - 1) - p0) > one || Abs(s.at(k) - q0) > one) return false;
    return true;
}

int32_t Clamp4(int32_t v, int bitDepth) {
    return ZAv1Clip3(-(1 << (bitDepth - 1)), (1 << (bitDepth - 1)) - 1, v);
}

} // namespace

void ZAv1FilterSamples(uint16_t* p, int32_t stride, int dx, int dy, int plane, int bitDepth,
                       const ZAv1EdgeStrength& st, int filterSize) {
    int64_t step = int64_t(dy) * stride + dx;
    int filterLen = filterSize == 4 ? 4 : plane != 0 ? 6 : filterSize == 8 ? 8 : 16;
    int reach = filterLen == 16 ? 7 : filterLen / 2;
    Line s;
    for (int k = -reach; k < reach; k++)
        s.v[8 + k] = p[k * step];
    int shift = bitDepth - 8;
    if (!FilterMask(s, filterLen, st.limit << shift, st.blimit << shift)) return;
    int32_t one = 1 << shift;
    bool flat = filterSize >= 8 && Flat(s, 1, filterLen >= 8 ? 3 : 2, one);
    if (!flat) {
        int32_t threshBd = st.thresh << shift;
        bool hev = Abs(s.at(-2) - s.at(-1)) > threshBd || Abs(s.at(1) - s.at(0)) > threshBd;
        int32_t half = 0x80 << shift;
        int32_t ps1 = s.at(-2) - half, ps0 = s.at(-1) - half, qs0 = s.at(0) - half,
                qs1 = s.at(1) - half;
        int32_t filter = hev ? Clamp4(ps1 - qs1, bitDepth) : 0;
        filter = Clamp4(filter + 3 * (qs0 - ps0), bitDepth);
        int32_t filter1 = Clamp4(filter + 4, bitDepth) >> 3;
        int32_t filter2 = Clamp4(filter + 3, bitDepth) >> 3;
        p[0] = uint16_t(Clamp4(qs0 - filter1, bitDepth) + half);
        p[-step] = uint16_t(Clamp4(ps0 + filter2, bitDepth) + half);
        if (!hev) {
            filter = ZAv1Round2(filter1, 1);
            p[step] = uint16_t(Clamp4(qs1 - filter, bitDepth) + half);
            p[-2 * step] = uint16_t(Clamp4(ps1 + filter, bitDepth) + half);
        }
        return;
    }
    bool flat2 = filterSize >= 16 && Flat(s, 4, 6, one);
    int log2Size = filterSize == 8 || !flat2 ? 3 : 4;
    int n = log2Size == 4 ? 6 : plane == 0 ? 3 : 2;
    int n2 = log2Size == 3 && plane == 0 ? 0 : 1;
    // Tap weights are 1, doubled within n2 of the centre, so each output is
    // two window sums; prefix sums over the edge-clamped line give them.
    int32_t prefix[26];
    prefix[0] = 0;
    for (int k = -2 * n; k < 2 * n; k++)
        prefix[k + 2 * n + 1] = prefix[k + 2 * n] + s.at(ZAv1Clip3(-(n + 1), n, k));
    auto window = [&](int from, int to) { return prefix[to + 2 * n + 1] - prefix[from + 2 * n]; };
    int32_t F[12];
    for (int i = -n; i < n; i++)
        F[i + n] = ZAv1Round2(window(i - n, i + n) + window(i - n2, i + n2), log2Size);
    for (int i = -n; i < n; i++)
        p[i * step] = uint16_t(F[i + n]);
}
