// Chroma at a luma position: quarter-weight blends of the two nearest
// chroma columns and rows, placed by the chroma sample position.
#include "ZAv1ImageToRgba.h"

namespace {

struct Tap {
    int32_t at; // first of the two samples
    int weight; // quarters on `at`; the rest on at + 1
};

int32_t Clamp(int32_t v, int32_t hi) {
    return v < 0 ? 0 : v > hi ? hi : v;
}

// Horizontal taps of 4:2:0 and 4:2:2 (centred unless co-located or, for
// 4:2:0, vertical).
Tap Horizontal(int32_t x, int32_t lumaWidth, int32_t chromaWidth, bool leftAligned) {
    if ((lumaWidth & 1) && x == lumaWidth - 1) return {chromaWidth - 1, 4};
    if (leftAligned) return {x >> 1, (x & 1) ? 2 : 4};
    return {(x - 1) >> 1, (x & 1) ? 3 : 1};
}

Tap Vertical(int32_t y, bool topAligned) {
    if (topAligned) return {y >> 1, (y & 1) ? 2 : 4};
    return {(y - 1) >> 1, (y & 1) ? 3 : 1};
}

int32_t Blend(const uint16_t* row, Tap t, int32_t chromaWidth) {
    int32_t a = row[Clamp(t.at, chromaWidth - 1)], b = row[Clamp(t.at + 1, chromaWidth - 1)];
    return a * t.weight + b * (4 - t.weight);
}

} // namespace

int32_t ZAv1SampleChroma(const uint16_t* chroma, int32_t chromaWidth, int32_t chromaHeight,
                         int32_t stride, int32_t x, int32_t y, int32_t lumaWidth,
                         int32_t lumaHeight, int subX, int subY, int chromaSamplePosition) {
    (void)lumaHeight;
    if (!subY) {
        const uint16_t* row = chroma + int64_t(Clamp(y, chromaHeight - 1)) * stride;
        if (!subX) return row[Clamp(x, chromaWidth - 1)];
        if ((lumaWidth & 1) && x == lumaWidth - 1) return row[chromaWidth - 1];
        if (chromaSamplePosition == 2 && (x & 1))
            return (row[Clamp(x >> 1, chromaWidth - 1)] +
                    row[Clamp((x >> 1) + 1, chromaWidth - 1)] + 1) >>
                   1;
        if (chromaSamplePosition == 2) return row[Clamp(x >> 1, chromaWidth - 1)];
        return (Blend(row, Horizontal(x, lumaWidth, chromaWidth, false), chromaWidth) + 2) >> 2;
    }
    Tap h = subX ? Horizontal(x, lumaWidth, chromaWidth, chromaSamplePosition != 0) : Tap{x, 4};
    Tap v = Vertical(y, chromaSamplePosition == 2);
    const uint16_t* top = chroma + int64_t(Clamp(v.at, chromaHeight - 1)) * stride;
    const uint16_t* bottom = chroma + int64_t(Clamp(v.at + 1, chromaHeight - 1)) * stride;
    return (Blend(bottom, h, chromaWidth) * (4 - v.weight) + Blend(top, h, chromaWidth) * v.weight +
            8) >>
           4;
}
