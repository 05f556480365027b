// The loop filter over the reconstructed frame, macroblocks in raster
// order: left edge, inner vertical edges, top edge, inner horizontal edges.
#include "ZVp8Blocks.h"
#include "ZVp8EdgeFilter.h"
#include "ZVp8EdgeLanes.h"
#include "ZVp8Frame.h"

namespace {

struct Strength {
    int32_t level = 0; // 0: not filtered
    int32_t interior = 0;
    int32_t hevThreshold = 0;
};

Strength ComputeStrength(const ZVp8FrameHeader& h, int32_t segment, bool bpred) {
    int32_t level = h.filterLevel;
    if (h.segments.enabled) {
        level = h.segments.filterLevel[segment];
        if (!h.segments.absolute) level += h.filterLevel;
    }
    if (h.deltaAdjust) level += h.intraDelta + (bpred ? h.bpredDelta : 0);
    Strength s;
    if (level <= 0) return s;
    s.level = level > 63 ? 63 : level;
    int32_t interior = s.level;
    if (h.sharpness > 0) {
        interior >>= h.sharpness > 4 ? 2 : 1;
        if (interior > 9 - h.sharpness) interior = 9 - h.sharpness;
    }
    s.interior = interior < 1 ? 1 : interior;
    s.hevThreshold = s.level >= 40 ? 2 : s.level >= 15 ? 1 : 0;
    return s;
}

// One edge through the lane filter: luma fills 16 lanes, chroma (kPair)
// U in lanes 0-7 and V in 8-15. Inline throughout, so the lanes stay in
// registers.
template <bool kPair>
struct EdgeRun {
    const Strength& s;

    // False when no lane changed.
    [[gnu::always_inline]] bool Filter(ZVp8EdgeLanes* lanes, bool macroblockEdge) const {
        int32_t limit = 2 * s.level + s.interior + (macroblockEdge ? 4 : 0);
        return ZVp8FilterLanes(lanes, macroblockEdge, limit, s.interior, s.hevThreshold);
    }

    // A horizontal edge: `a` (and `b`) the first row below it.
    [[gnu::always_inline]] void Across(uint8_t* a, uint8_t* b, int32_t stride,
                                       bool macroblockEdge) const {
        ZVp8EdgeLanes lanes;
        ZVp8GatherAcross<kPair>(&lanes, a, b, stride);
        if (Filter(&lanes, macroblockEdge)) ZVp8ScatterAcross<kPair>(lanes, a, b, stride);
    }

    // A vertical edge: `a` (and `b`) the first column right of it.
    [[gnu::always_inline]] void Down(uint8_t* a, uint8_t* b, int32_t stride,
                                     bool macroblockEdge) const {
        ZVp8EdgeLanes lanes;
        ZVp8GatherRows<kPair>(&lanes, a, b, stride);
        if (Filter(&lanes, macroblockEdge)) ZVp8ScatterRows<kPair>(lanes, a, b, stride);
    }
};

// The edges of one macroblock: luma (16 pixels), or both chroma planes at
// once (kPair, 8 pixels each, `b` the V plane).
template <bool kPair>
void FilterNormal(uint8_t* a, uint8_t* b, int32_t stride, bool left, bool top, bool inner,
                  const Strength& s) {
    constexpr int32_t size = kPair ? 8 : 16;
    EdgeRun<kPair> run{s};
    if (left) run.Down(a, b, stride, true);
    if (inner)
#pragma GCC unroll 4
        for (int32_t x = 4; x < size; x += 4)
            run.Down(a + x, b + x, stride, false);
    if (top) run.Across(a, b, stride, true);
    if (inner)
#pragma GCC unroll 4
        for (int32_t y = 4; y < size; y += 4)
            run.Across(a + y * stride, b + y * stride, stride, false);
}

void FilterSimple(uint8_t* p, int32_t stride, bool left, bool top, bool inner, const Strength& s) {
    int32_t mbLimit = 2 * s.level + s.interior + 4, subLimit = 2 * s.level + s.interior;
    if (left)
        for (int32_t i = 0; i < 16; i++)
            zvp8::FilterSimple(p + i * stride, 1, mbLimit);
    if (inner)
        for (int32_t x = 4; x < 16; x += 4)
            for (int32_t i = 0; i < 16; i++)
                zvp8::FilterSimple(p + i * stride + x, 1, subLimit);
    if (top)
        for (int32_t i = 0; i < 16; i++)
            zvp8::FilterSimple(p + i, stride, mbLimit);
    if (inner)
        for (int32_t y = 4; y < 16; y += 4)
            for (int32_t i = 0; i < 16; i++)
                zvp8::FilterSimple(p + y * stride + i, stride, subLimit);
}

} // namespace

void ZVp8FilterRow(ZVp8Frame* f, int32_t mby) {
    const ZVp8FrameHeader& h = f->header;
    if (h.filterLevel == 0) return;
    Strength strengths[4][2];
    for (int32_t s = 0; s < 4; s++)
        for (int32_t b = 0; b < 2; b++)
            strengths[s][b] = ComputeStrength(h, s, b == 1);
    for (int32_t mbx = 0; mbx < f->mbCols; mbx++) {
        uint8_t info = f->info[mby * f->mbCols + mbx];
        const Strength& s = strengths[info & 3][((info >> 2) & 7) == kZVp8BPred];
        if (s.level == 0) continue;
        bool inner = info & kZVp8InfoInner;
        uint8_t* y = f->y + mby * 16 * f->yStride + mbx * 16;
        if (h.simpleFilter) {
            FilterSimple(y, f->yStride, mbx > 0, mby > 0, inner, s);
            continue;
        }
        FilterNormal<false>(y, y, f->yStride, mbx > 0, mby > 0, inner, s);
        int32_t uvOffset = mby * 8 * f->uvStride + mbx * 8;
        FilterNormal<true>(f->u + uvOffset, f->v + uvOffset, f->uvStride, mbx > 0, mby > 0, inner,
                           s);
    }
}
