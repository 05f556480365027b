// Intra prediction of one transform block: the edges from the decoded
// samples around it, then filter intra, a directional, smooth, DC or Paeth
// predictor, written straight into the plane.
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1IntraEdge.h"
#include "ZAv1IntraKernels.h"
#include "ZAv1Math.h"
#include "ZAv1Reconstruction.h"
#include "generated/ZAv1PredictionTables.h"

namespace {

// Builds the neighbour edges of a transform block and predicts its samples from them.
// ZAv1PredictIntra describes the block, decides how long the edges must be and has
// PrepareZAv1IntraEdges fill them from the current frame. One predictor then reads the edges and
// writes to the plane. Since those edges come from samples already in the frame, neighbouring
// blocks must be reconstructed before this one.
void PrepareZAv1IntraEdges(const ZAv1DecoderState* s, int plane, int32_t x, int32_t y,
                           bool haveLeft, bool haveAbove, bool haveAboveRight, bool haveBelowLeft,
                           int w, int h, int aboveCount, int leftCount, ZAv1IntraEdges* e) {
    e->above = e->aboveStore + kEdgeOrigin;
    e->left = e->leftStore + kEdgeOrigin;
    const uint16_t* p = s->CurrFrame[plane];
    int32_t stride = s->PlaneStride[plane];
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int32_t maxX = ((s->MiCols * 4) >> subX) - 1, maxY = ((s->MiRows * 4) >> subY) - 1;
    int bd = s->seq.BitDepth;
    auto at = [&](int32_t col, int32_t row) { return int32_t(p[int64_t(row) * stride + col]); };
    // The last readable column covers a second block width when the above-right block is
    // available, and is then held inside the frame.
    int32_t aboveLimit = x + (haveAboveRight ? 2 * w : w) - 1;
    int32_t leftLimit = y + (haveBelowLeft ? 2 * h : h) - 1;
    if (aboveLimit > maxX) aboveLimit = maxX;
    if (leftLimit > maxY) leftLimit = maxY;
    int n = aboveCount;
    if (haveAbove) {
        const uint16_t* row = p + int64_t(y - 1) * stride + x;
        // Positions past the limit repeat the last readable sample. For w = 8 without above-right
        // and n = 16, the limit is 7 columns in, so entries 0 to 6 are copied and 7 to 15 take
        // sample 7.
        int inside = aboveLimit - x < n ? aboveLimit - x : n;
        for (int i = 0; i < inside; i++)
            e->above[i] = row[i];
        for (int i = inside; i < n; i++)
            e->above[i] = row[aboveLimit - x];
    } else {
        // A missing above edge borrows the top left-hand sample. With neither edge, above is one
        // below mid-grey and left one over it: 127 and 129 at 8 bits.
        int32_t v = haveLeft ? at(x - 1, y) : (1 << (bd - 1)) - 1;
        for (int i = 0; i < n; i++)
            e->above[i] = v;
    }
    n = leftCount;
    if (haveLeft) {
        const uint16_t* column = p + int64_t(y) * stride + x - 1;
        int inside = leftLimit - y < n ? leftLimit - y : n;
        for (int i = 0; i < inside; i++)
            e->left[i] = column[int64_t(i) * stride];
        for (int i = inside; i < n; i++)
            e->left[i] = column[int64_t(leftLimit - y) * stride];
    } else {
        int32_t v = haveAbove ? at(x, y - 1) : (1 << (bd - 1)) + 1;
        for (int i = 0; i < n; i++)
            e->left[i] = v;
    }
    // The corner falls back from the true diagonal sample to the above row, then the left column,
    // then mid-grey. It is stored at index -1 of both edges because predictors may read it from
    // either.
    int32_t corner = 1 << (bd - 1);
    if (haveAbove && haveLeft)
        corner = at(x - 1, y - 1);
    else if (haveAbove)
        corner = at(x, y - 1);
    else if (haveLeft)
        corner = at(x - 1, y);
    e->above[-1] = e->left[-1] = corner;
}

void PredictDc(const ZAv1IntraBlock& b, const ZAv1IntraEdges& e, bool haveLeft, bool haveAbove) {
    int32_t sum = 0, avg;
    if (haveLeft && haveAbove) {
        for (int k = 0; k < b.h; k++)
            sum += e.left[k];
        for (int k = 0; k < b.w; k++)
            sum += e.above[k];
        // Width plus height is not a power of two for rectangular blocks, 8 + 4 = 12 for one, so a
        // real division is needed. Adding half the divisor rounds to nearest. The one-sided cases
        // divide by a power of two and can shift.
        avg = (sum + ((b.w + b.h) >> 1)) / (b.w + b.h);
    } else if (haveLeft) {
        for (int k = 0; k < b.h; k++)
            sum += e.left[k];
        avg = (sum + (b.h >> 1)) >> b.log2H;
    } else if (haveAbove) {
        for (int k = 0; k < b.w; k++)
            sum += e.above[k];
        avg = (sum + (b.w >> 1)) >> b.log2W;
    } else {
        avg = 1 << (b.bitDepth - 1);
    }
    ZAv1IntraFill(b, ZAv1Clip3(0, (1 << b.bitDepth) - 1, avg));
}

// Works in units of 4x2 samples. Seven inputs feed a unit: the corner, four samples above and two
// on the left. Units beyond the first row or column take them from earlier output in pred, so the
// raster order of the loops matters.
void PredictFilterIntra(const ZAv1DecoderState* s, const ZAv1IntraBlock& b,
                        const ZAv1IntraEdges& e) {
    int32_t pred[32][32];
    int mode = s->filter_intra_mode;
    int32_t maxSample = (1 << b.bitDepth) - 1;
    for (int i2 = 0; i2 < b.h >> 1; i2++)
        for (int j4 = 0; j4 < b.w >> 2; j4++) {
            int32_t p[7];
            for (int i = 0; i < 7; i++) {
                if (i < 5) {
                    // The top row of units reads the above edge, which at j4 = 0 includes the
                    // corner at index -1. Lower units in the first column take their corner from
                    // the left edge, one row above the unit.
                    if (i2 == 0)
                        p[i] = e.above[(j4 << 2) + i - 1];
                    else if (j4 == 0 && i == 0)
                        p[i] = e.left[(i2 << 1) - 1];
                    else
                        p[i] = pred[(i2 << 1) - 1][(j4 << 2) + i - 1];
                } else {
                    // Inputs 5 and 6 are the samples left of the unit's two rows.
                    p[i] = j4 == 0 ? e.left[(i2 << 1) + i - 5]
                                   : pred[(i2 << 1) + i - 5][(j4 << 2) - 1];
                }
            }
            for (int i1 = 0; i1 < 2; i1++)
                for (int j1 = 0; j1 < 4; j1++) {
                    int32_t pr = 0;
                    for (int i = 0; i < 7; i++)
                        pr += Intra_Filter_Taps[mode][(i1 << 2) + j1][i] * p[i];
                    int32_t v = pr >= 0 ? ZAv1Round2(pr, INTRA_FILTER_SCALE_BITS)
                                        : -ZAv1Round2(-pr, INTRA_FILTER_SCALE_BITS);
                    // The weighted sum can leave the sample range, so it is clipped before
                    // storing; later units use this value as input.
                    pred[(i2 << 1) + i1][(j4 << 2) + j1] = ZAv1Clip3(0, maxSample, v);
                }
        }
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++)
            ZAv1IntraStore(b, i, j, pred[i][j]);
}

} // namespace

// Counts, edges and predictor depend on one another in that order. Filter intra applies to luma
// alone and takes precedence over the mode.
void ZAv1PredictIntra(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, bool haveLeft,
                      bool haveAbove, bool haveAboveRight, bool haveBelowLeft, int32_t mode,
                      int log2W, int log2H) {
    ZAv1IntraBlock b;
    b.log2W = log2W;
    b.log2H = log2H;
    b.w = 1 << log2W;
    b.h = 1 << log2H;
    b.bitDepth = s->seq.BitDepth;
    b.stride = s->PlaneStride[plane];
    b.out = s->CurrFrame[plane] + int64_t(y) * b.stride + x;
    // Only angles below 90 read the above edge past the block's width, and
    // only angles past 180 the left edge past its height.
    bool filter = plane == 0 && s->use_filter_intra;
    int aboveCount = b.w, leftCount = b.h;
    // The directional modes form one continuous range from V_PRED to D67_PRED. An 8x16 block at 45
    // degrees needs 8 + 16 = 24 above samples.
    if (!filter && mode >= V_PRED && mode <= D67_PRED) {
        int pAngle = ZAv1DirectionalAngle(s, plane, mode);
        if (pAngle < 90) aboveCount += b.h;
        if (pAngle > 180) leftCount += b.w;
    }
    // The edge pointers refer to storage inside e itself, so it must outlive the predictor call
    // and is not to be copied after being filled.
    ZAv1IntraEdges e;
    PrepareZAv1IntraEdges(s, plane, x, y, haveLeft, haveAbove, haveAboveRight, haveBelowLeft, b.w,
                          b.h, aboveCount, leftCount, &e);
    if (filter)
        PredictFilterIntra(s, b, e);
    else if (mode >= V_PRED && mode <= D67_PRED)
        ZAv1PredictDirectional(s, plane, x, y, haveLeft, haveAbove, mode, b, &e);
    else if (mode == SMOOTH_PRED || mode == SMOOTH_V_PRED || mode == SMOOTH_H_PRED)
        ZAv1IntraSmooth(b, e.above, e.left, mode);
    else if (mode == DC_PRED)
        PredictDc(b, e, haveLeft, haveAbove);
    else
        ZAv1IntraPaeth(b, e.above, e.left);
}
