// The edges intra prediction works from, and the filters that smooth and
// upsample them for directional modes. An edge array is addressed from
// index -2 (upsampled corner) to 2 * 64 + 64; kEdgeOrigin is index 0.
#pragma once

#include <cstdint>

struct ZAv1DecoderState;

constexpr int kEdgeOrigin = 16;
constexpr int kEdgeLength = kEdgeOrigin + 2 * 129 + 16;

struct ZAv1IntraEdges {
    int32_t aboveStore[kEdgeLength], leftStore[kEdgeLength];
    int32_t* above; // AboveRow: aboveStore + kEdgeOrigin
    int32_t* left;  // LeftCol: leftStore + kEdgeOrigin
};

// The transform block being predicted.
struct ZAv1IntraBlock {
    uint16_t* out; // the block's first sample in the plane
    int32_t stride;
    int w, h, log2W, log2H, bitDepth;
};

inline void ZAv1IntraStore(const ZAv1IntraBlock& b, int i, int j, int32_t v) {
    b.out[int64_t(i) * b.stride + j] = uint16_t(v);
}

// Directional prediction (V_PRED to D67_PRED), filtering and upsampling
// the edges first when the sequence enables it.
void ZAv1PredictDirectional(const ZAv1DecoderState* s, int plane, int32_t x, int32_t y,
                            bool haveLeft, bool haveAbove, int mode, const ZAv1IntraBlock& b,
                            ZAv1IntraEdges* e);
// The prediction angle of a directional mode with the block's delta.
int ZAv1DirectionalAngle(const ZAv1DecoderState* s, int plane, int mode);
// 1 when the above or left neighbour block uses a smooth mode.
int ZAv1SmoothFilterType(const ZAv1DecoderState* s, int plane);
// Strength 0..3 of the edge filter for an angle difference delta.
int ZAv1EdgeFilterStrength(int w, int h, int filterType, int delta);
// Whether an edge with angle difference delta is upsampled.
bool ZAv1UseUpsample(int w, int h, int filterType, int delta);
// Filters `size` values from edge[-1] with the five-tap kernel of strength.
void ZAv1FilterEdge(int32_t* edge, int size, int strength);
// Doubles numPx values from buf[-1]: afterwards buf[-2 .. 2 * numPx - 2].
void ZAv1UpsampleEdge(int32_t* buf, int numPx, int bitDepth);
