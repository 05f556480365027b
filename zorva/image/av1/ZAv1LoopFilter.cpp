// Deblocking edges: which 4-sample edge segments are transform edges to
// filter, their filter size and their strength from the frame's levels,
// the block's deltas and its segment.
#include "ZAv1LoopFilter.h"

#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "ZAv1Tables.h"

namespace {

int Level(const ZAv1DecoderState* s, int32_t row, int32_t col, int plane, int pass) {
    int32_t cell = ZAv1Cell(s, row, col);
    int i = plane == 0 ? pass : plane + 1;
    int deltaLF = s->DeltaLFs[cell * 4 + (s->delta_lf_multi ? i : 0)];
    int lvl = ZAv1Clip3(0, MAX_LOOP_FILTER, deltaLF + s->loop_filter_level[i]);
    int segment = s->SegmentIds[cell];
    int feature = SEG_LVL_ALT_LF_Y_V + i;
    if (s->segmentation_enabled && s->FeatureEnabled[segment][feature])
        lvl = ZAv1Clip3(0, MAX_LOOP_FILTER, lvl + s->FeatureData[segment][feature]);
    // Every block of a frame without references is intra.
    if (s->loop_filter_delta_enabled)
        lvl = ZAv1Clip3(0, MAX_LOOP_FILTER, lvl + (s->loop_filter_ref_deltas[0] << (lvl >> 5)));
    return lvl;
}

ZAv1EdgeStrength Strength(const ZAv1DecoderState* s, int32_t row, int32_t col, int plane,
                          int pass) {
    ZAv1EdgeStrength st;
    st.lvl = Level(s, row, col, plane, pass);
    int sharp = s->loop_filter_sharpness;
    int shift = sharp > 4 ? 2 : sharp > 0 ? 1 : 0;
    st.limit = sharp > 0 ? ZAv1Clip3(1, 9 - sharp, st.lvl >> shift)
                         : (st.lvl >> shift > 1 ? st.lvl >> shift : 1);
    st.blimit = 2 * (st.lvl + 2) + st.limit;
    st.thresh = st.lvl >> 4;
    return st;
}

void FilterEdge(ZAv1DecoderState* s, int plane, int pass, int32_t row, int32_t col) {
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int dx = pass == 0, dy = pass == 1;
    int32_t x = col * 4, y = row * 4;
    row |= subY;
    col |= subX;
    if (x >= s->FrameWidth || y >= s->FrameHeight) return;
    if ((pass == 0 && x == 0) || (pass == 1 && y == 0)) return;
    int32_t xP = x >> subX, yP = y >> subY;
    int32_t prevRow = row - (dy << subY), prevCol = col - (dx << subX);
    int32_t miSize = s->MiSizes[ZAv1Cell(s, row, col)];
    const uint8_t* txSizes = s->LoopfilterTxSizes[plane];
    int32_t txSz = txSizes[ZAv1Cell(s, row >> subY, col >> subX)];
    int32_t prevTxSz = txSizes[ZAv1Cell(s, prevRow >> subY, prevCol >> subX)];
    int32_t planeSize = Subsampled_Size[miSize][subX][subY];
    // Intra blocks always filter their transform edges.
    bool isTxEdge = pass == 0 ? xP % Tx_Width[txSz] == 0 : yP % Tx_Height[txSz] == 0;
    if (!isTxEdge || planeSize >= BLOCK_SIZES) return;
    int baseSize =
        pass == 0 ? (Tx_Width[prevTxSz] < Tx_Width[txSz] ? Tx_Width[prevTxSz] : Tx_Width[txSz])
                  : (Tx_Height[prevTxSz] < Tx_Height[txSz] ? Tx_Height[prevTxSz] : Tx_Height[txSz]);
    int cap = plane == 0 ? 16 : 8;
    int filterSize = baseSize < cap ? baseSize : cap;
    ZAv1EdgeStrength st = Strength(s, row, col, plane, pass);
    if (st.lvl == 0) st = Strength(s, prevRow, prevCol, plane, pass);
    if (st.lvl == 0) return;
    int32_t stride = s->PlaneStride[plane];
    for (int i = 0; i < 4; i++) {
        uint16_t* p = s->CurrFrame[plane] + int64_t(yP + dx * i) * stride + xP + dy * i;
        ZAv1FilterSamples(p, stride, dx, dy, plane, s->seq.BitDepth, st, filterSize);
    }
}

} // namespace

void ZAv1LoopFilter(ZAv1DecoderState* s) {
    int planes = s->seq.mono_chrome ? 1 : 3;
    for (int plane = 0; plane < planes; plane++) {
        if (plane > 0 && !s->loop_filter_level[1 + plane]) continue;
        int rowStep = plane == 0 ? 1 : 1 << s->seq.subsampling_y;
        int colStep = plane == 0 ? 1 : 1 << s->seq.subsampling_x;
        for (int pass = 0; pass < 2; pass++) {
            // A luma direction whose frame level is 0 still runs: the
            // intra reference delta raises its level to 1 or more.
            for (int32_t row = 0; row < s->MiRows; row += rowStep)
                for (int32_t col = 0; col < s->MiCols; col += colStep)
                    FilterEdge(s, plane, pass, row, col);
        }
    }
}
