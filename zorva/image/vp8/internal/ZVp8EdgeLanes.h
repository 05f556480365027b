// The normal loop filter over 16 lanes at once: each lane holds the eight
// pixels p3..q3 across one edge position. Luma edges fill the 16 lanes
// with one macroblock edge; chroma edges put U in lanes 0-7 and V in 8-15.
#pragma once

#include <cstdint>

struct ZVp8EdgeLanes {
    uint8_t px[8][16]; // px[k][lane]: k = 0..3 p3..p0, 4..7 q0..q3
};

// A horizontal edge: lane l's pixels are at a + l + (k - 4) * stride, p3
// at k = 0, `a` being the first row below the edge; with `b`, lanes 0-7
// come from `a` and 8-15 from `b`.
void ZVp8GatherAcross(ZVp8EdgeLanes* e, const uint8_t* a, const uint8_t* b, int32_t stride);
// Writes p2..q2 of the lanes back.
void ZVp8ScatterAcross(const ZVp8EdgeLanes& e, uint8_t* a, uint8_t* b, int32_t stride);
// A vertical edge: lane l's eight pixels are rows[l][0..7] (p3 at 0).
void ZVp8GatherRows(ZVp8EdgeLanes* e, uint8_t* const rows[16]);
void ZVp8ScatterRows(const ZVp8EdgeLanes& e, uint8_t* const rows[16]);
// The macroblock-edge or the inner-edge filter on every lane, each behind
// the mask test, exactly as the one-position functions.
void ZVp8FilterLanes(ZVp8EdgeLanes* e, bool macroblockEdge, int32_t edgeLimit,
                     int32_t interiorLimit, int32_t hevThreshold);
