// Directional intra prediction: the angle from the mode and its delta, the
// edge filter and upsampling, then the three zones (above only, both edges,
// left only) interpolated at 1/32 sample.
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1DirectionalKernels.h"
#include "ZAv1IntraEdge.h"
#include "ZAv1IntraKernels.h"
#include "ZAv1Math.h"
#include "generated/ZAv1PredictionTables.h"

namespace {

// Predicts a block along an angle from its above and left edges. ZAv1PredictDirectional computes
// the angle, lets PrepareEdges filter and upsample the edges in place, and picks a kernel by the
// angle's range. The returned flags tell the kernels which edges were upsampled, so edges and
// flags must be passed on together.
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
        // The corner is smoothed just for angles that use both edges. It must happen before the
        // edges are filtered, while left[0] and above[0] still hold their original values. Inputs
        // 100, 116 and 100 give 106.
        if (pAngle > 90 && pAngle < 180 && b.w + b.h >= 24) {
            int32_t corner = ZAv1Round2(e->left[0] * 5 + e->above[-1] * 6 + e->above[0] * 5, 4);
            e->above[-1] = e->left[-1] = corner;
        }
        if (haveAbove) {
            int strength = ZAv1EdgeFilterStrength(b.w, b.h, filterType, pAngle - 90);
            int32_t visible = maxX - x + 1;
            // The count stops at the frame edge, grows by the height for angles below 90 and adds
            // one for the corner. With 8 of 16 columns visible, height 16 and angle 45 it is 8 +
            // 16 + 1 = 25.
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
    // Upsampling follows the filter because it interpolates from the edge as it now stands.
    up.above = ZAv1UseUpsample(b.w, b.h, filterType, pAngle - 90);
    if (up.above) ZAv1UpsampleEdge(e->above, b.w + (pAngle < 90 ? b.h : 0), b.bitDepth);
    up.left = ZAv1UseUpsample(b.w, b.h, filterType, pAngle - 180);
    if (up.left) ZAv1UpsampleEdge(e->left, b.h + (pAngle > 180 ? b.w : 0), b.bitDepth);
    return up;
}

} // namespace

// A 45 degree mode with delta -2 and a step of 3 gives 39. ZAv1PredictIntra uses the same result
// to size the edges, so both sides see one angle.
int ZAv1DirectionalAngle(const ZAv1DecoderState* s, int plane, int mode) {
    int angleDelta = plane == 0 ? s->AngleDeltaY : s->AngleDeltaUV;
    return Mode_To_Angle[mode] + angleDelta * ANGLE_STEP;
}

void ZAv1PredictDirectional(const ZAv1DecoderState* s, int plane, int32_t x, int32_t y,
                            bool haveLeft, bool haveAbove, int mode, const ZAv1IntraBlock& b,
                            ZAv1IntraEdges* e) {
    int pAngle = ZAv1DirectionalAngle(s, plane, mode);
    Upsampling up = PrepareEdges(s, plane, x, y, haveLeft, haveAbove, pAngle, b, e);
    // Exact 90 and 180 leave first, as they need no interpolation. The table indexes below then
    // stay strictly between 0 and 90: an angle of 113 uses entries 67 and 23.
    if (pAngle == 90) return ZAv1IntraVertical(b, e->above);
    if (pAngle == 180) return ZAv1IntraHorizontal(b, e->left);
    if (pAngle < 90)
        return ZAv1DirectionalAbove(b, e->above, Dr_Intra_Derivative[pAngle], up.above);
    if (pAngle < 180)
        return ZAv1DirectionalBoth(b, e->above, e->left, Dr_Intra_Derivative[180 - pAngle],
                                   Dr_Intra_Derivative[pAngle - 90], up.above, up.left);
    ZAv1DirectionalLeft(b, e->left, Dr_Intra_Derivative[270 - pAngle], up.left);
}
