// Deblocking edges: which 4-sample edge segments are transform edges to
// filter, their filter size and their strength from the frame's levels,
// the block's deltas and its segment.
#include "ZAv1LoopFilter.h"

#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1EdgePair.h"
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

// The limits of every level under the frame's sharpness.
struct StrengthTable {
    ZAv1EdgeStrength byLevel[MAX_LOOP_FILTER + 1];
};

void MakeStrengths(const ZAv1DecoderState* s, StrengthTable* table) {
    int sharp = s->loop_filter_sharpness;
    int shift = sharp > 4 ? 2 : sharp > 0 ? 1 : 0;
    for (int lvl = 0; lvl <= MAX_LOOP_FILTER; lvl++) {
        ZAv1EdgeStrength& st = table->byLevel[lvl];
        st.lvl = lvl;
        st.limit = sharp > 0 ? ZAv1Clip3(1, 9 - sharp, lvl >> shift)
                             : (lvl >> shift > 1 ? lvl >> shift : 1);
        st.blimit = 2 * (lvl + 2) + st.limit;
        st.thresh = lvl >> 4;
    }
}

// What every segment of one plane and direction shares.
struct PassContext {
    const ZAv1DecoderState* s;
    const StrengthTable* table;
    int plane, pass, subX, subY;
    // The level of every block, or -1 when blocks' deltas or segments vary it.
    int uniformLevel;
};

PassContext MakePass(const ZAv1DecoderState* s, const StrengthTable& table, int plane, int pass) {
    PassContext c = {s, &table, plane, pass, 0, 0, -1};
    c.subX = plane ? s->seq.subsampling_x : 0;
    c.subY = plane ? s->seq.subsampling_y : 0;
    int feature = SEG_LVL_ALT_LF_Y_V + (plane == 0 ? pass : plane + 1);
    bool varies = s->delta_lf_present != 0;
    for (int segment = 0; segment < MAX_SEGMENTS; segment++)
        varies |= s->segmentation_enabled && s->FeatureEnabled[segment][feature];
    if (!varies) c.uniformLevel = Level(s, 0, 0, plane, pass);
    return c;
}

int Tx(const PassContext& c, int txSz) {
    return c.pass == 0 ? Tx_Width[txSz] : Tx_Height[txSz];
}

// The filter size of the 4-sample edge segment at cell (row, col), 0 when
// it is not filtered, and its strength. *next is the next column along the
// row that can hold an edge: vertical edges are a transform width apart,
// and a transform that has no horizontal edge here has none over its width.
int EdgeSegment(const PassContext& c, int32_t row, int32_t col, ZAv1EdgeStrength* strength,
                int32_t* next) {
    const ZAv1DecoderState* s = c.s;
    int32_t x = col * 4, y = row * 4;
    *next = s->MiCols;
    if (x >= s->FrameWidth || y >= s->FrameHeight || (c.pass == 1 && y == 0)) return 0;
    *next = col + (1 << c.subX);
    if (c.pass == 0 && x == 0) return 0;
    row |= c.subY;
    col |= c.subX;
    const uint8_t* txSizes = s->LoopfilterTxSizes[c.plane];
    int txSz = txSizes[ZAv1Cell(s, row >> c.subY, col >> c.subX)];
    int txSize = Tx(c, txSz);
    int32_t xP = x >> c.subX;
    int32_t txEnd = (((xP | (Tx_Width[txSz] - 1)) + 1) << c.subX) >> 2;
    if (c.pass == 0) *next = txEnd;
    // Intra blocks always filter their transform edges.
    if ((c.pass == 0 ? xP : y >> c.subY) & (txSize - 1)) {
        *next = txEnd;
        return 0;
    }
    int32_t prevRow = row - ((c.pass == 1) << c.subY), prevCol = col - ((c.pass == 0) << c.subX);
    int32_t miSize = s->MiSizes[ZAv1Cell(s, row, col)];
    if (Subsampled_Size[miSize][c.subX][c.subY] >= BLOCK_SIZES) return 0;
    int prevSize = Tx(c, txSizes[ZAv1Cell(s, prevRow >> c.subY, prevCol >> c.subX)]);
    int lvl = c.uniformLevel;
    if (lvl < 0) {
        lvl = Level(s, row, col, c.plane, c.pass);
        if (lvl == 0) lvl = Level(s, prevRow, prevCol, c.plane, c.pass);
    }
    if (lvl == 0) return 0;
    *strength = c.table->byLevel[lvl];
    int size = prevSize < txSize ? prevSize : txSize;
    int cap = c.plane == 0 ? 16 : 8;
    return size < cap ? size : cap;
}

uint16_t* SegmentAt(ZAv1DecoderState* s, const PassContext& c, int32_t row, int32_t col) {
    return s->CurrFrame[c.plane] + int64_t((row * 4) >> c.subY) * s->PlaneStride[c.plane] +
           ((col * 4) >> c.subX);
}

// Vertical edges of two neighbouring rows of segments, the pair sharing
// one column.
void FilterVerticalEdges(ZAv1DecoderState* s, const PassContext& c, int32_t row,
                         ZAv1FilterEdgePairFn filterPair) {
    int32_t rows[2] = {row, row + (1 << c.subY)};
    int32_t next[2] = {0, rows[1] < s->MiRows ? 0 : s->MiCols};
    for (;;) {
        int32_t col = next[0] < next[1] ? next[0] : next[1];
        if (col >= s->MiCols) return;
        ZAv1EdgePair pair;
        for (int i = 0; i < 2; i++)
            pair.filterSize[i] =
                next[i] == col ? EdgeSegment(c, rows[i], col, &pair.strength[i], &next[i]) : 0;
        if (pair.filterSize[0] || pair.filterSize[1])
            filterPair(SegmentAt(s, c, row, col), s->PlaneStride[c.plane], true, c.plane,
                       s->seq.BitDepth, pair);
    }
}

// Horizontal edges of one row of segments, in pairs of neighbouring ones.
void FilterHorizontalEdges(ZAv1DecoderState* s, const PassContext& c, int32_t row,
                           ZAv1FilterEdgePairFn filterPair) {
    int32_t col = 0;
    while (col < s->MiCols) {
        ZAv1EdgePair pair;
        int32_t next;
        pair.filterSize[0] = EdgeSegment(c, row, col, &pair.strength[0], &next);
        if (!pair.filterSize[0]) {
            col = next;
            continue;
        }
        pair.filterSize[1] =
            next < s->MiCols ? EdgeSegment(c, row, next, &pair.strength[1], &next) : 0;
        filterPair(SegmentAt(s, c, row, col), s->PlaneStride[c.plane], false, c.plane,
                   s->seq.BitDepth, pair);
        col = next;
    }
}

void FilterPlanePass(ZAv1DecoderState* s, const PassContext& c, ZAv1FilterEdgePairFn filterPair) {
    int rowStep = 1 << c.subY;
    for (int32_t row = 0; row < s->MiRows; row += rowStep * (c.pass == 0 ? 2 : 1)) {
        if (c.pass == 0)
            FilterVerticalEdges(s, c, row, filterPair);
        else
            FilterHorizontalEdges(s, c, row, filterPair);
    }
}

} // namespace

void ZAv1LoopFilter(ZAv1DecoderState* s) {
    static const ZAv1FilterEdgePairFn filterPair = ZAv1ChooseFilterEdgePair();
    StrengthTable table;
    MakeStrengths(s, &table);
    int planes = s->seq.mono_chrome ? 1 : 3;
    for (int plane = 0; plane < planes; plane++) {
        if (plane > 0 && !s->loop_filter_level[1 + plane]) continue;
        // A luma direction whose frame level is 0 still runs: the
        // intra reference delta raises its level to 1 or more.
        for (int pass = 0; pass < 2; pass++)
            FilterPlanePass(s, MakePass(s, table, plane, pass), filterPair);
    }
}
