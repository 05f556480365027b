// RFC 6386's loop-filter edge arithmetic, on signed values (pixel - 128),
// inline for the frame filter's inner loops. `p` is the first pixel after
// the edge, `step` the distance between pixels across it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace zvp8 {

inline int32_t C8(int32_t v) {
    return v < -128 ? -128 : v > 127 ? 127 : v;
}

inline int32_t U2s(uint8_t v) {
    return int32_t(v) - 128;
}

inline uint8_t S2u(int32_t v) {
    return uint8_t(C8(v) + 128);
}

// Moves p0 and q0 towards each other; returns q0's adjustment.
inline int32_t CommonAdjust(bool outerTaps, uint8_t* p, int32_t step) {
    int32_t p1 = U2s(p[-2 * step]), p0 = U2s(p[-step]), q0 = U2s(p[0]), q1 = U2s(p[step]);
    int32_t a = C8((outerTaps ? C8(p1 - q1) : 0) + 3 * (q0 - p0));
    int32_t b = C8(a + 3) >> 3;
    a = C8(a + 4) >> 3;
    p[0] = S2u(q0 - a);
    p[-step] = S2u(p0 + b);
    return a;
}

inline bool EdgeBelowLimit(const uint8_t* p, int32_t step, int32_t edgeLimit) {
    return abs(p[-step] - p[0]) * 2 + abs(p[-2 * step] - p[step]) / 2 <= edgeLimit;
}

inline bool HighEdgeVariance(const uint8_t* p, int32_t step, int32_t threshold) {
    return abs(p[-2 * step] - p[-step]) > threshold || abs(p[step] - p[0]) > threshold;
}

// The normal filters' test over p3..q3.
inline bool Mask(const uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit) {
    if (!EdgeBelowLimit(p, step, edgeLimit)) return false;
    return abs(p[-4 * step] - p[-3 * step]) <= interiorLimit &&
           abs(p[-3 * step] - p[-2 * step]) <= interiorLimit &&
           abs(p[-2 * step] - p[-step]) <= interiorLimit && abs(p[step] - p[0]) <= interiorLimit &&
           abs(p[2 * step] - p[step]) <= interiorLimit &&
           abs(p[3 * step] - p[2 * step]) <= interiorLimit;
}

inline void FilterSimple(uint8_t* p, int32_t step, int32_t edgeLimit) {
    if (EdgeBelowLimit(p, step, edgeLimit)) CommonAdjust(true, p, step);
}

inline void FilterMbEdge(uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit,
                         int32_t hevThreshold) {
    if (!Mask(p, step, edgeLimit, interiorLimit)) return;
    if (HighEdgeVariance(p, step, hevThreshold)) {
        CommonAdjust(true, p, step);
        return;
    }
    int32_t p2 = U2s(p[-3 * step]), p1 = U2s(p[-2 * step]), p0 = U2s(p[-step]);
    int32_t q0 = U2s(p[0]), q1 = U2s(p[step]), q2 = U2s(p[2 * step]);
    int32_t w = C8(C8(p1 - q1) + 3 * (q0 - p0));
    int32_t a = C8((27 * w + 63) >> 7);
    p[0] = S2u(q0 - a);
    p[-step] = S2u(p0 + a);
    a = C8((18 * w + 63) >> 7);
    p[step] = S2u(q1 - a);
    p[-2 * step] = S2u(p1 + a);
    a = C8((9 * w + 63) >> 7);
    p[2 * step] = S2u(q2 - a);
    p[-3 * step] = S2u(p2 + a);
}

} // namespace zvp8
