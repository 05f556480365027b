// RFC 6386's loop-filter edge functions, on signed values (pixel - 128).
#include "ZVp8Blocks.h"

#include <cstdlib>

namespace {

int32_t C8(int32_t v) {
    return v < -128 ? -128 : v > 127 ? 127 : v;
}

int32_t U2s(uint8_t v) {
    return int32_t(v) - 128;
}

uint8_t S2u(int32_t v) {
    return uint8_t(C8(v) + 128);
}

// Moves p0 and q0 towards each other; returns q0's adjustment.
int32_t CommonAdjust(bool outerTaps, uint8_t* p, int32_t step) {
    int32_t p1 = U2s(p[-2 * step]), p0 = U2s(p[-step]), q0 = U2s(p[0]), q1 = U2s(p[step]);
    int32_t a = C8((outerTaps ? C8(p1 - q1) : 0) + 3 * (q0 - p0));
    int32_t b = C8(a + 3) >> 3;
    a = C8(a + 4) >> 3;
    p[0] = S2u(q0 - a);
    p[-step] = S2u(p0 + b);
    return a;
}

bool EdgeBelowLimit(const uint8_t* p, int32_t step, int32_t edgeLimit) {
    return abs(p[-step] - p[0]) * 2 + abs(p[-2 * step] - p[step]) / 2 <= edgeLimit;
}

bool HighEdgeVariance(const uint8_t* p, int32_t step, int32_t threshold) {
    return abs(p[-2 * step] - p[-step]) > threshold || abs(p[step] - p[0]) > threshold;
}

bool Mask(const uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit) {
    uint8_t px[8];
    for (int32_t i = 0; i < 8; i++)
        px[i] = p[(i - 4) * step];
    return ZVp8FilterMask(px, edgeLimit, interiorLimit);
}

} // namespace

void ZVp8FilterSimple(uint8_t* p, int32_t step, int32_t edgeLimit) {
    if (EdgeBelowLimit(p, step, edgeLimit)) CommonAdjust(true, p, step);
}

bool ZVp8FilterMask(const uint8_t px[8], int32_t edgeLimit, int32_t interiorLimit) {
    if (!EdgeBelowLimit(px + 4, 1, edgeLimit)) return false;
    for (int32_t i = 0; i < 7; i++)
        if (i != 3 && abs(px[i] - px[i + 1]) > interiorLimit) return false;
    return true;
}

void ZVp8FilterMbEdge(uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit,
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

void ZVp8FilterInnerEdge(uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit,
                         int32_t hevThreshold) {
    if (!Mask(p, step, edgeLimit, interiorLimit)) return;
    bool hev = HighEdgeVariance(p, step, hevThreshold);
    int32_t p1 = U2s(p[-2 * step]), q1 = U2s(p[step]);
    int32_t a = (CommonAdjust(hev, p, step) + 1) >> 1;
    if (hev) return;
    p[step] = S2u(q1 - a);
    p[-2 * step] = S2u(p1 + a);
}
