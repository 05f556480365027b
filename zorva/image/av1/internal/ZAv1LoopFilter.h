// Deblocking: every vertical transform edge of every plane, then every
// horizontal one, filtered in place in the current frame.
#pragma once

#include <cstdint>

struct ZAv1DecoderState;

// The strength of one edge: lvl 0 means the edge is left alone.
struct ZAv1EdgeStrength {
    int lvl, limit, blimit, thresh;
};

void ZAv1LoopFilter(ZAv1DecoderState* s);
// The filters across one sample position of an edge at (x, y) of the plane;
// (dx, dy) points across the edge.
void ZAv1FilterSamples(uint16_t* p, int32_t stride, int dx, int dy, int plane, int bitDepth,
                       const ZAv1EdgeStrength& strength, int filterSize);
