// The normal loop filter over 16 lanes at once: each lane holds the eight
// pixels p3..q3 across one edge position. Luma edges fill the 16 lanes
// with one macroblock edge; chroma edges put U in lanes 0-7 and V in 8-15.
#pragma once

#include <cstdint>

struct ZVp8EdgeLanes {
    uint8_t px[8][16]; // px[k][lane]: k = 0..3 p3..p0, 4..7 q0..q3
};

// Copies `lanes` lanes from the plane: lane l's pixels are at
// p + l * laneStep + (k - 4) * step, p being the first pixel after the edge.
void ZVp8GatherLanes(ZVp8EdgeLanes* e, int32_t firstLane, int32_t lanes, const uint8_t* p,
                     int32_t laneStep, int32_t step);
// Writes p2..q2 of the lanes back.
void ZVp8ScatterLanes(const ZVp8EdgeLanes& e, int32_t firstLane, int32_t lanes, uint8_t* p,
                      int32_t laneStep, int32_t step);
// A vertical edge: lane l's eight pixels are rows[l][0..7] (p3 at 0).
void ZVp8GatherRows(ZVp8EdgeLanes* e, uint8_t* const rows[16]);
void ZVp8ScatterRows(const ZVp8EdgeLanes& e, uint8_t* const rows[16]);
// The macroblock-edge or the inner-edge filter on every lane, each behind
// the mask test, exactly as the one-position functions.
void ZVp8FilterLanes(ZVp8EdgeLanes* e, bool macroblockEdge, int32_t edgeLimit,
                     int32_t interiorLimit, int32_t hevThreshold);
