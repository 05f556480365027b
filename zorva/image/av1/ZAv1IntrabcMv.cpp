// The vector of an intra block copy block: a stack of candidate vectors
// from the inter (block copy) neighbours, the predicted vector and the
// coded difference.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

// Vectors are {row, column} in eighths of a sample. Entries from count on are undefined, except
// that FindMvStack zeroes the first two when they are unused.
struct MvStack {
    int16_t mv[8][2];
    int32_t weight[8];
    int count;
};

// Rounds to the nearest multiple of 8, a whole sample, with halves going towards zero: 4 gives 0,
// 5 gives 8, 12 gives 8 and -13 gives -16.
int32_t IntegerPart(int32_t v) {
    int32_t a = ((v < 0 ? -v : v) + 3) >> 3;
    return v > 0 ? a << 3 : -(a << 3);
}

void AddRefMvCandidate(MvStack* st, const ZAv1DecoderState* s, int32_t row, int32_t col,
                       int32_t weight) {
    int32_t cell = ZAv1Cell(s, row, col);
    if (!s->IsInters[cell]) return;
    int16_t cand[2] = {int16_t(IntegerPart(s->Mvs[cell * 2])),
                       int16_t(IntegerPart(s->Mvs[cell * 2 + 1]))};
    // A repeated vector adds its weight to the existing entry. This comes before the capacity
    // test, so a full stack still gathers weight while new vectors are dropped.
    for (int i = 0; i < st->count; i++) {
        if (st->mv[i][0] == cand[0] && st->mv[i][1] == cand[1]) {
            st->weight[i] += weight;
            return;
        }
    }
    if (st->count >= MAX_REF_MV_STACK_SIZE) return;
    st->mv[st->count][0] = cand[0];
    st->mv[st->count][1] = cand[1];
    st->weight[st->count++] = weight;
}

// scan_row (rows) or scan_col (columns) at the given distance.
void Scan(MvStack* st, const ZAv1DecoderState* s, int32_t delta, bool columns) {
    int32_t b4 = columns ? Num_4x4_Blocks_High[s->MiSize] : Num_4x4_Blocks_Wide[s->MiSize];
    int32_t left = columns ? s->MiRows - s->MiRow : s->MiCols - s->MiCol;
    // The scan covers the block's own side, cut at the frame edge and at 16 cells.
    int32_t end4 = b4 < left ? b4 : left;
    if (end4 > 16) end4 = 16;
    int32_t along = 0, across = delta;
    bool far = delta < -1 || delta > 1;
    // Distant scans always land on odd cells. With delta -3, MiRow 8 reads row 5 and MiRow 9 reads
    // row 7, while MiCol 8 and 9 both start at column 9.
    if (far) {
        across += columns ? (s->MiCol & 1) : (s->MiRow & 1);
        along = 1 - (columns ? (s->MiRow & 1) : (s->MiCol & 1));
    }
    for (int32_t i = 0; i < end4;) {
        int32_t row = columns ? s->MiRow + along + i : s->MiRow + across;
        int32_t col = columns ? s->MiCol + across : s->MiCol + along + i;
        if (!ZAv1IsInside(s, row, col)) break;
        int32_t size = s->MiSizes[ZAv1Cell(s, row, col)];
        int32_t n4 = columns ? Num_4x4_Blocks_High[size] : Num_4x4_Blocks_Wide[size];
        // One step covers the overlap with the neighbour, and its weight grows with it: an 8-cell
        // side next to two 4-cell blocks adds two candidates of weight 8. The minimum steps below
        // skip small neighbours on distant or long scans.
        int32_t len = b4 < n4 ? b4 : n4;
        if (far && len < 2) len = 2;
        if (b4 >= 16 && len < 4) len = 4;
        AddRefMvCandidate(st, s, row, col, len * 2);
        i += len;
    }
}

void ScanPoint(MvStack* st, const ZAv1DecoderState* s, int32_t deltaRow, int32_t deltaCol) {
    int32_t row = s->MiRow + deltaRow, col = s->MiCol + deltaCol;
    if (ZAv1IsInside(s, row, col)) AddRefMvCandidate(st, s, row, col, 4);
}

// Stable bubble sort by weight, descending, of entries [start, end).
void SortStack(MvStack* st, int start, int end) {
    while (end > start) {
        // newEnd remembers the last swap; everything from there on is in order, so the next pass
        // stops there. A pass without swaps ends the loop.
        int newEnd = start;
        for (int idx = start + 1; idx < end; idx++) {
            if (st->weight[idx - 1] >= st->weight[idx]) continue;
            int32_t w = st->weight[idx - 1];
            st->weight[idx - 1] = st->weight[idx];
            st->weight[idx] = w;
            for (int comp = 0; comp < 2; comp++) {
                int16_t t = st->mv[idx - 1][comp];
                st->mv[idx - 1][comp] = st->mv[idx][comp];
                st->mv[idx][comp] = t;
            }
            newEnd = idx;
        }
        end = newEnd;
    }
}

void FindMvStack(MvStack* st, const ZAv1DecoderState* s) {
    int32_t bw4 = Num_4x4_Blocks_Wide[s->MiSize], bh4 = Num_4x4_Blocks_High[s->MiSize];
    st->count = 0;
    Scan(st, s, -1, false);
    Scan(st, s, -1, true);
    if ((bw4 > bh4 ? bw4 : bh4) <= 16) ScanPoint(st, s, -1, bw4);
    // Candidates found so far touch the block or its above-right corner. They get their bonus
    // before the wider scans run, so later finds do not receive it, though a later duplicate can
    // still add its ordinary weight.
    int numNearest = st->count;
    for (int i = 0; i < numNearest; i++)
        st->weight[i] += REF_CAT_LEVEL;
    ScanPoint(st, s, -1, -1);
    Scan(st, s, -3, false);
    Scan(st, s, -3, true);
    if (bh4 > 1) Scan(st, s, -5, false);
    if (bw4 > 1) Scan(st, s, -5, true);
    // Two separate sorts keep every near candidate ahead of the distant ones, whatever their
    // weights.
    SortStack(st, 0, numNearest);
    SortStack(st, numNearest, st->count);
    // The caller reads entries 0 and 1 without looking at count, so missing ones must be zero.
    for (int i = st->count; i < 2; i++)
        st->mv[i][0] = st->mv[i][1] = 0;
    // A cell is 4 samples, or 32 eighths, and 128 allows 16 samples beyond the frame. With MiRow 0
    // and bh4 2, top is -192. All limits are multiples of 8, so clamping keeps whole-sample
    // vectors.
    int32_t bottom = (s->MiRows - s->MiRow) * 32 + 128, top = -(s->MiRow + bh4) * 32 - 128;
    int32_t right = (s->MiCols - s->MiCol) * 32 + 128, leftEdge = -(s->MiCol + bw4) * 32 - 128;
    for (int i = 0; i < st->count; i++) {
        st->mv[i][0] = int16_t(ZAv1Clip3(top, bottom, st->mv[i][0]));
        st->mv[i][1] = int16_t(ZAv1Clip3(leftEdge, right, st->mv[i][1]));
    }
}

} // namespace

// The symbols must be read in this order, because each read advances the decoder. The magnitude is
// never zero, so the caller reads a component only when the joint symbol says it differs.
int32_t ZAv1ReadMvComponent(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int mvCtx, int comp) {
    ZAv1CdfContext* c = s->TileCdfs;
    int sign = ZAv1ReadSymbol(d, c->MvSignCdf[mvCtx][comp], 2);
    int mvClass = ZAv1ReadSymbol(d, c->MvClassCdf[mvCtx][comp], MV_CLASSES);
    // Intra frames force whole-sample vectors: fr 3, hp 1.
    int32_t mag;
    if (mvClass == MV_CLASS_0) {
        int bit = ZAv1ReadSymbol(d, c->MvClass0BitCdf[mvCtx][comp], 2);
        // Bit 0 gives 8 and bit 1 gives 16, that is one or two whole samples. Higher classes
        // continue from there, with their bits read lowest first.
        mag = ((bit << 3) | (3 << 1) | 1) + 1;
    } else {
        int32_t bits = 0;
        for (int i = 0; i < mvClass; i++)
            bits |= ZAv1ReadSymbol(d, c->MvBitCdf[mvCtx][comp][i], 2) << i;
        mag = (CLASS0_SIZE << (mvClass + 2)) + ((bits << 3) | (3 << 1) | 1) + 1;
    }
    return sign ? -mag : mag;
}

void ZAv1IntrabcMv(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    MvStack st;
    FindMvStack(&st, s);
    int32_t pred[2] = {st.mv[0][0], st.mv[0][1]};
    // A zero vector would point at the block itself, so the second candidate is tried next and
    // then a fixed default.
    if (pred[0] == 0 && pred[1] == 0) {
        pred[0] = st.mv[1][0];
        pred[1] = st.mv[1][1];
    }
    if (pred[0] == 0 && pred[1] == 0) {
        int32_t sbSize4 = s->seq.use_128x128_superblock ? 32 : 16;
        // The default points one superblock up. Where that would leave the tile, it points left
        // instead, by a superblock plus the delay. For 64x64 superblocks the upward vector is -(16
        // * 4 * 8) = -512.
        if (s->MiRow - sbSize4 < s->MiRowStart) {
            pred[0] = 0;
            pred[1] = -(sbSize4 * MI_SIZE + INTRABC_DELAY_PIXELS) * 8;
        } else {
            pred[0] = -(sbSize4 * MI_SIZE * 8);
            pred[1] = 0;
        }
    }
    const int mvCtx = MV_INTRABC_CONTEXT;
    // Joint 0 means no difference, 1 only the column, 2 only the row and 3 both, with the row read
    // first. A component that is not coded keeps its prediction.
    int joint = ZAv1ReadSymbol(d, s->TileCdfs->MvJointCdf[mvCtx], MV_JOINTS);
    int32_t diff[2] = {0, 0};
    if (joint == 2 || joint == 3) diff[0] = ZAv1ReadMvComponent(s, d, mvCtx, 0);
    if (joint == 1 || joint == 3) diff[1] = ZAv1ReadMvComponent(s, d, mvCtx, 1);
    s->Mv[0] = int16_t(pred[0] + diff[0]);
    s->Mv[1] = int16_t(pred[1] + diff[1]);
}
