// The deblocking filters across one sample position of an edge: the masks
// that choose between no filter, the narrow filter and the 6/8/16-wide
// low-pass filters.
#include "ZAv1LoopFilter.h"

#include "ZAv1Math.h"

namespace {

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

struct Masks {
    bool hev, filter, flat, flat2;
};

// t(k) is the sample k steps across the edge: q0 at 0, p0 at -1.
template <typename Tap>
Masks ComputeMasks(Tap t, int plane, int bitDepth, const ZAv1EdgeStrength& st, int filterSize) {
    int shift = bitDepth - 8;
    int32_t p0 = t(-1), p1 = t(-2), p2 = t(-3), p3 = t(-4), q0 = t(0), q1 = t(1), q2 = t(2),
            q3 = t(3);
    Masks m;
    int32_t threshBd = st.thresh << shift;
    m.hev = Abs(p1 - p0) > threshBd || Abs(q1 - q0) > threshBd;
    int filterLen = filterSize == 4 ? 4 : plane != 0 ? 6 : filterSize == 8 ? 8 : 16;
    int32_t limitBd = st.limit << shift, blimitBd = st.blimit << shift;
    bool mask = Abs(p1 - p0) > limitBd || Abs(q1 - q0) > limitBd ||
                Abs(p0 - q0) * 2 + Abs(p1 - q1) / 2 > blimitBd;
    if (filterLen >= 6) mask = mask || Abs(p2 - p1) > limitBd || Abs(q2 - q1) > limitBd;
    if (filterLen >= 8) mask = mask || Abs(p3 - p2) > limitBd || Abs(q3 - q2) > limitBd;
    m.filter = !mask;
    int32_t one = 1 << shift;
    m.flat = false;
    if (filterSize >= 8) {
        bool f =
            Abs(p1 - p0) > one || Abs(q1 - q0) > one || Abs(p2 - p0) > one || Abs(q2 - q0) > one;
        if (filterLen >= 8) f = f || Abs(p3 - p0) > one || Abs(q3 - q0) > one;
        m.flat = !f;
    }
    m.flat2 = false;
    if (filterSize >= 16) {
        bool f = false;
        for (int k = 4; k <= 6; k++)
            f = f || Abs(t(-k - 1) - p0) > one || Abs(t(k) - q0) > one;
        m.flat2 = !f;
    }
    return m;
}

int32_t Clamp4(int32_t v, int bitDepth) {
    return ZAv1Clip3(-(1 << (bitDepth - 1)), (1 << (bitDepth - 1)) - 1, v);
}

} // namespace

void ZAv1FilterSamples(uint16_t* p, int32_t stride, int dx, int dy, int plane, int bitDepth,
                       const ZAv1EdgeStrength& st, int filterSize) {
    int64_t step = int64_t(dy) * stride + dx;
    auto t = [&](int k) { return int32_t(p[k * step]); };
    Masks m = ComputeMasks(t, plane, bitDepth, st, filterSize);
    if (!m.filter) return;
    if (filterSize == 4 || !m.flat) {
        int32_t half = 0x80 << (bitDepth - 8);
        int32_t ps1 = t(-2) - half, ps0 = t(-1) - half, qs0 = t(0) - half, qs1 = t(1) - half;
        int32_t filter = m.hev ? Clamp4(ps1 - qs1, bitDepth) : 0;
        filter = Clamp4(filter + 3 * (qs0 - ps0), bitDepth);
        int32_t filter1 = Clamp4(filter + 4, bitDepth) >> 3;
        int32_t filter2 = Clamp4(filter + 3, bitDepth) >> 3;
        p[0] = uint16_t(Clamp4(qs0 - filter1, bitDepth) + half);
        p[-step] = uint16_t(Clamp4(ps0 + filter2, bitDepth) + half);
        if (!m.hev) {
            filter = ZAv1Round2(filter1, 1);
            p[step] = uint16_t(Clamp4(qs1 - filter, bitDepth) + half);
            p[-2 * step] = uint16_t(Clamp4(ps1 + filter, bitDepth) + half);
        }
        return;
    }
    int log2Size = filterSize == 8 || !m.flat2 ? 3 : 4;
    int n = log2Size == 4 ? 6 : plane == 0 ? 3 : 2;
    int n2 = log2Size == 3 && plane == 0 ? 0 : 1;
    int32_t F[12];
    for (int i = -n; i < n; i++) {
        int32_t sum = 0;
        for (int j = -n; j <= n; j++) {
            int k = ZAv1Clip3(-(n + 1), n, i + j);
            sum += t(k) * (Abs(j) <= n2 ? 2 : 1);
        }
        F[i + n] = ZAv1Round2(sum, log2Size);
    }
    for (int i = -n; i < n; i++)
        p[i * step] = uint16_t(F[i + n]);
}
