// Directional intra prediction: the angle from the mode and its delta, the
// edge filter and upsampling, then the three zones (above only, both edges,
// left only) interpolated at 1/32 sample.
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1IntraEdge.h"
#include "ZAv1IntraKernels.h"
#include "ZAv1Math.h"
#include "generated/ZAv1PredictionTables.h"

namespace {

struct Upsampling {
    int above, left;
};

Upsampling PrepareEdges(const ZAv1DecoderState* s, int plane, int32_t x, int32_t y, bool haveLeft,
                        bool haveAbove, int pAngle, const ZAv1IntraBlock& b, ZAv1IntraEdges* e) {
    Upsampling up = {0, 0};
    if (!s->seq.enable_intra_edge_filter) return up;
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int32_t maxX = ((s->MiCols * 4) >> subX) - 1, maxY = ((s->MiRows * 4) >> subY) - 1;
    int filterType = ZAv1SmoothFilterType(s, plane);
    if (pAngle != 90 && pAngle != 180) {
        if (pAngle > 90 && pAngle < 180 && b.w + b.h >= 24) {
            int32_t corner = ZAv1Round2(e->left[0] * 5 + e->above[-1] * 6 + e->above[0] * 5, 4);
            e->above[-1] = e->left[-1] = corner;
        }
        if (haveAbove) {
            int strength = ZAv1EdgeFilterStrength(b.w, b.h, filterType, pAngle - 90);
            int32_t visible = maxX - x + 1;
            int numPx = (b.w < visible ? b.w : visible) + (pAngle < 90 ? b.h : 0) + 1;
            ZAv1FilterEdge(e->above, numPx, strength);
        }
        if (haveLeft) {
            int strength = ZAv1EdgeFilterStrength(b.w, b.h, filterType, pAngle - 180);
            int32_t visible = maxY - y + 1;
            int numPx = (b.h < visible ? b.h : visible) + (pAngle > 180 ? b.w : 0) + 1;
            ZAv1FilterEdge(e->left, numPx, strength);
        }
    }
    up.above = ZAv1UseUpsample(b.w, b.h, filterType, pAngle - 90);
    if (up.above) ZAv1UpsampleEdge(e->above, b.w + (pAngle < 90 ? b.h : 0), b.bitDepth);
    up.left = ZAv1UseUpsample(b.w, b.h, filterType, pAngle - 180);
    if (up.left) ZAv1UpsampleEdge(e->left, b.h + (pAngle > 180 ? b.w : 0), b.bitDepth);
    return up;
}

int32_t Interpolate(const int32_t* edge, int32_t base, int32_t shift) {
    return ZAv1Round2(edge[base] * (32 - shift) + edge[base + 1] * shift, 5);
}

} // namespace

void ZAv1PredictDirectional(const ZAv1DecoderState* s, int plane, int32_t x, int32_t y,
                            bool haveLeft, bool haveAbove, int mode, const ZAv1IntraBlock& b,
                            ZAv1IntraEdges* e) {
    int angleDelta = plane == 0 ? s->AngleDeltaY : s->AngleDeltaUV;
    int pAngle = Mode_To_Angle[mode] + angleDelta * ANGLE_STEP;
    Upsampling up = PrepareEdges(s, plane, x, y, haveLeft, haveAbove, pAngle, b, e);
    const int32_t* above = e->above;
    const int32_t* left = e->left;
    if (pAngle == 90) return ZAv1IntraVertical(b, above);
    if (pAngle == 180) return ZAv1IntraHorizontal(b, left);
    if (pAngle < 90) {
        int32_t dx = Dr_Intra_Derivative[pAngle];
        int32_t maxBaseX = (b.w + b.h - 1) << up.above;
        for (int i = 0; i < b.h; i++)
            for (int j = 0; j < b.w; j++) {
                int32_t idx = (i + 1) * dx;
                int32_t base = (idx >> (6 - up.above)) + (j << up.above);
                int32_t shift = ((idx << up.above) >> 1) & 0x1F;
                ZAv1IntraStore(b, i, j,
                               base < maxBaseX ? Interpolate(above, base, shift) : above[maxBaseX]);
            }
        return;
    }
    if (pAngle < 180) {
        int32_t dx = Dr_Intra_Derivative[180 - pAngle], dy = Dr_Intra_Derivative[pAngle - 90];
        for (int i = 0; i < b.h; i++)
            for (int j = 0; j < b.w; j++) {
                int32_t idx = (j << 6) - (i + 1) * dx;
                int32_t base = idx >> (6 - up.above);
                if (base >= -(1 << up.above)) {
                    int32_t shift = ((idx * (1 << up.above)) >> 1) & 0x1F;
                    ZAv1IntraStore(b, i, j, Interpolate(above, base, shift));
                    continue;
                }
                idx = (i << 6) - (j + 1) * dy;
                base = idx >> (6 - up.left);
                int32_t shift = ((idx * (1 << up.left)) >> 1) & 0x1F;
                ZAv1IntraStore(b, i, j, Interpolate(left, base, shift));
            }
        return;
    }
    int32_t dy = Dr_Intra_Derivative[270 - pAngle];
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++) {
            int32_t idx = (j + 1) * dy;
            int32_t base = (idx >> (6 - up.left)) + (i << up.left);
            int32_t shift = ((idx << up.left) >> 1) & 0x1F;
            ZAv1IntraStore(b, i, j, Interpolate(left, base, shift));
        }
}
