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

// What every segment of one plane and direction shares. The walk counts
// in cells of the plane: (row, col) covers luma cell (row << subY | subY,
// col << subX | subX).
struct PassContext {
    const ZAv1DecoderState* s;
    const StrengthTable* table;
    int plane, subX, subY;
    // The level of every block, or -1 when blocks' deltas or segments vary it.
    int uniformLevel;
    const uint8_t* txSizes; // the plane's, MiStride apart
    int32_t stride;
    int32_t rows, cols; // cells of the plane inside the frame
    int cap;            // the widest filter of the plane
    // Block sizes without a transform in this plane.
    bool noTx[BLOCK_SIZES];
};

PassContext MakePass(const ZAv1DecoderState* s, const StrengthTable& table, int plane, int pass) {
    PassContext c;
    c.s = s;
    c.table = &table;
    c.plane = plane;
    c.subX = plane ? s->seq.subsampling_x : 0;
    c.subY = plane ? s->seq.subsampling_y : 0;
    c.uniformLevel = -1;
    int feature = SEG_LVL_ALT_LF_Y_V + (plane == 0 ? pass : plane + 1);
    bool varies = s->delta_lf_present != 0;
    for (int segment = 0; segment < MAX_SEGMENTS; segment++)
        varies |= s->segmentation_enabled && s->FeatureEnabled[segment][feature];
    if (!varies) c.uniformLevel = Level(s, 0, 0, plane, pass);
    c.txSizes = s->LoopfilterTxSizes[plane];
    c.stride = s->MiStride;
    c.rows = (s->FrameHeight + (4 << c.subY) - 1) >> (2 + c.subY);
    c.cols = (s->FrameWidth + (4 << c.subX) - 1) >> (2 + c.subX);
    c.cap = plane == 0 ? 16 : 8;
    for (int size = 0; size < BLOCK_SIZES; size++)
        c.noTx[size] = Subsampled_Size[size][c.subX][c.subY] >= BLOCK_SIZES;
    return c;
}

// The filter size of the 4-sample edge segment at plane cell (row, col)
// inside the frame, 0 when it is not filtered, and its strength. *next is
// the next column along the row that can hold an edge: vertical edges are
// a transform width apart, and a transform that has no horizontal edge
// here has none over its width. Pass 0 filters vertical edges, pass 1
// horizontal ones (row > 0).
template <int pass>
int EdgeSegment(const PassContext& c, int32_t row, int32_t col, ZAv1EdgeStrength* strength,
                int32_t* next) {
    const uint8_t* cell = c.txSizes + int64_t(row) * c.stride + col;
    int txSz = *cell;
    int32_t txEnd = (col | ((Tx_Width[txSz] >> 2) - 1)) + 1;
    *next = pass == 0 ? txEnd : col + 1;
    if (pass == 0 && col == 0) {
        *next = 1;
        return 0;
    }
    // Intra blocks always filter their transform edges.
    int txSize = pass == 0 ? Tx_Width[txSz] : Tx_Height[txSz];
    if (((pass == 0 ? col : row) * 4) & (txSize - 1)) {
        *next = txEnd;
        return 0;
    }
    const ZAv1DecoderState* s = c.s;
    int32_t lumaRow = row << c.subY | c.subY, lumaCol = col << c.subX | c.subX;
    if (c.plane && c.noTx[s->MiSizes[ZAv1Cell(s, lumaRow, lumaCol)]]) return 0;
    int prevTx = pass == 0 ? cell[-1] : cell[-c.stride];
    int prevSize = pass == 0 ? Tx_Width[prevTx] : Tx_Height[prevTx];
    int lvl = c.uniformLevel;
    if (lvl < 0) {
        lvl = Level(s, lumaRow, lumaCol, c.plane, pass);
        if (lvl == 0)
            lvl = Level(s, lumaRow - (pass == 1 ? 1 << c.subY : 0),
                        lumaCol - (pass == 0 ? 1 << c.subX : 0), c.plane, pass);
    }
    if (lvl == 0) return 0;
    *strength = c.table->byLevel[lvl];
    int size = prevSize < txSize ? prevSize : txSize;
    return size < c.cap ? size : c.cap;
}

// Samples ahead of a vertical edge whose lines are requested in advance.
constexpr int32_t kPrefetchAhead = 128;

uint16_t* SegmentAt(ZAv1DecoderState* s, const PassContext& c, int32_t row, int32_t col) {
    return s->CurrFrame[c.plane] + int64_t(row * 4) * s->PlaneStride[c.plane] + col * 4;
}

// Vertical edges of four neighbouring rows of segments, the quad sharing
// one column.
void FilterVerticalEdges(ZAv1DecoderState* s, const PassContext& c, int32_t row,
                         ZAv1FilterEdgeQuadFn filterQuad) {
    int32_t next[4];
    for (int i = 0; i < 4; i++)
        next[i] = row + i < c.rows ? 0 : c.cols;
    // The band's sixteen rows come from memory (the whole frame was decoded
    // first): they are requested a few lines ahead of the walk.
    const uint16_t* band = SegmentAt(s, c, row, 0);
    int64_t stride = s->PlaneStride[c.plane];
    int32_t requested = 0;
    for (;;) {
        int32_t col = next[0];
        for (int i = 1; i < 4; i++)
            col = next[i] < col ? next[i] : col;
        if (col >= c.cols) return;
        for (; requested < col * 4 + kPrefetchAhead; requested += 32)
            for (int r = 0; r < 16; r++)
                __builtin_prefetch(band + r * stride + requested, 1);
        ZAv1EdgeQuad quad;
        bool any = false;
        for (int i = 0; i < 4; i++) {
            ZAv1EdgePair& half = quad.half[i >> 1];
            int& size = half.filterSize[i & 1];
            size = next[i] == col ? EdgeSegment<0>(c, row + i, col, &half.strength[i & 1], &next[i])
                                  : 0;
            any |= size != 0;
        }
        if (any)
            filterQuad(SegmentAt(s, c, row, col), s->PlaneStride[c.plane], true, c.plane,
                       s->seq.BitDepth, quad);
    }
}

// Horizontal edges of one row of segments, four neighbouring ones at a time.
void FilterHorizontalEdges(ZAv1DecoderState* s, const PassContext& c, int32_t row,
                           ZAv1FilterEdgeQuadFn filterQuad) {
    int32_t col = 0;
    while (col < c.cols) {
        ZAv1EdgeQuad quad;
        int32_t next;
        ZAv1EdgePair& first = quad.half[0];
        first.filterSize[0] = EdgeSegment<1>(c, row, col, &first.strength[0], &next);
        if (!first.filterSize[0]) {
            col = next;
            continue;
        }
        for (int k = 1; k < 4; k++) {
            ZAv1EdgePair& half = quad.half[k >> 1];
            int& size = half.filterSize[k & 1];
            int32_t at = col + k;
            size = next == at && at < c.cols
                       ? EdgeSegment<1>(c, row, at, &half.strength[k & 1], &next)
                       : 0;
        }
        filterQuad(SegmentAt(s, c, row, col), s->PlaneStride[c.plane], false, c.plane,
                   s->seq.BitDepth, quad);
        col = next;
    }
}

// Horizontal edges follow the vertical ones band by band, while the band
// is still cached: a row of horizontal edges reads one cell row above and
// below its own, so it waits for the vertical edges of those; and it
// writes no further than six samples below, never into a later band.
void FilterPlane(ZAv1DecoderState* s, const StrengthTable& table, int plane,
                 ZAv1FilterEdgeQuadFn filterQuad) {
    PassContext vertical = MakePass(s, table, plane, 0);
    PassContext horizontal = MakePass(s, table, plane, 1);
    int32_t next = 1;
    for (int32_t row = 0; row < vertical.rows; row += 4) {
        FilterVerticalEdges(s, vertical, row, filterQuad);
        int32_t ready = row + 4 < vertical.rows ? row + 2 : horizontal.rows - 1;
        for (; next <= ready; next++)
            FilterHorizontalEdges(s, horizontal, next, filterQuad);
    }
}

} // namespace

void ZAv1LoopFilter(ZAv1DecoderState* s) {
    static const ZAv1FilterEdgeQuadFn filterQuad = ZAv1ChooseFilterEdgeQuad();
    StrengthTable table;
    MakeStrengths(s, &table);
    int planes = s->seq.mono_chrome ? 1 : 3;
    for (int plane = 0; plane < planes; plane++) {
        if (plane > 0 && !s->loop_filter_level[1 + plane]) continue;
        // A luma direction whose frame level is 0 still runs: the
        // intra reference delta raises its level to 1 or more.
        FilterPlane(s, table, plane, filterQuad);
    }
}
