// Transform sizes: tx_depth for the whole block, or the transform
// partition tree of intra block copy blocks.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

int32_t BlockWidth(int32_t miSize) {
    return Num_4x4_Blocks_Wide[miSize] * 4;
}
int32_t BlockHeight(int32_t miSize) {
    return Num_4x4_Blocks_High[miSize] * 4;
}

// find_tx_size for a square size.
int32_t SquareTxSize(int32_t size) {
    switch (size) {
    case 4:
        return TX_4X4;
    case 8:
        return TX_8X8;
    case 16:
        return TX_16X16;
    case 32:
        return TX_32X32;
    default:
        return TX_64X64;
    }
}

// Counts, from 0 to 2, the neighbours at least as large as the block's biggest transform. Inter
// neighbours count with their block size, others with their transform size. A missing neighbour
// stays 0 and adds nothing.
int TxDepthContext(const ZAv1DecoderState* s, int32_t maxRectTxSize) {
    int32_t aboveW = 0, leftH = 0;
    if (s->AvailU) {
        int32_t cell = ZAv1Cell(s, s->MiRow - 1, s->MiCol);
        aboveW = s->IsInters[cell] ? BlockWidth(s->MiSizes[cell])
                                   : ZAv1AboveTxWidth(s, s->MiRow, s->MiCol);
    }
    if (s->AvailL) {
        int32_t cell = ZAv1Cell(s, s->MiRow, s->MiCol - 1);
        leftH = s->IsInters[cell] ? BlockHeight(s->MiSizes[cell])
                                  : ZAv1LeftTxHeight(s, s->MiRow, s->MiCol);
    }
    return (aboveW >= Tx_Width[maxRectTxSize]) + (leftH >= Tx_Height[maxRectTxSize]);
}

// Contexts come in groups of six per maximum size, largest first; the upper three of a group serve
// transforms already below that maximum. An unsplit 64x64 block uses 0 to 2, its 32x32 parts 3 to
// 5, and an 8x8 block 18 to 20. The last term counts neighbours with smaller transforms.
int TxfmSplitContext(const ZAv1DecoderState* s, int32_t row, int32_t col, int32_t txSz) {
    int above = ZAv1AboveTxWidth(s, row, col) < Tx_Width[txSz];
    int left = ZAv1LeftTxHeight(s, row, col) < Tx_Height[txSz];
    int32_t w = BlockWidth(s->MiSize), h = BlockHeight(s->MiSize);
    int32_t size = w > h ? w : h;
    int32_t maxTxSz = SquareTxSize(size < 64 ? size : 64);
    int ctx = (Tx_Size_Sqr_Up[txSz] != maxTxSz) * 3 + (TX_SIZES - 1 - maxTxSz) * 6 + above + left;
    return ZAv1Clip3(0, 20, ctx);
}

} // namespace

int32_t ZAv1AboveTxWidth(const ZAv1DecoderState* s, int32_t row, int32_t col) {
    // Only the block's top row looks at the block above. Further down, the cells belong to this
    // block and were filled by transforms read earlier, so the reading order matters. A missing
    // neighbour returns 64, which never counts as smaller, and a skipped inter neighbour counts
    // with its full block width.
    if (row == s->MiRow) {
        if (!s->AvailU) return 64;
        int32_t cell = ZAv1Cell(s, row - 1, col);
        if (s->Skips[cell] && s->IsInters[cell]) return BlockWidth(s->MiSizes[cell]);
    }
    return Tx_Width[s->InterTxSizes[ZAv1Cell(s, row - 1, col)]];
}

int32_t ZAv1LeftTxHeight(const ZAv1DecoderState* s, int32_t row, int32_t col) {
    // Mirrors ZAv1AboveTxWidth for the left edge, with heights in place of widths.
    if (col == s->MiCol) {
        if (!s->AvailL) return 64;
        int32_t cell = ZAv1Cell(s, row, col - 1);
        if (s->Skips[cell] && s->IsInters[cell]) return BlockHeight(s->MiSizes[cell]);
    }
    return Tx_Height[s->InterTxSizes[ZAv1Cell(s, row, col - 1)]];
}

void ZAv1ReadTxSize(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, bool allowSelect) {
    if (s->Lossless) {
        s->TxSize = TX_4X4;
        return;
    }
    int32_t maxRect = Max_Tx_Size_Rect[s->MiSize];
    s->TxSize = maxRect;
    // In these cases no depth is coded and the largest rectangular transform stands.
    if (s->MiSize <= BLOCK_4X4 || !allowSelect || s->TxMode != TX_MODE_SELECT) return;
    int ctx = TxDepthContext(s, maxRect);
    ZAv1CdfContext* c = s->TileCdfs;
    int depth;
    // The block's maximum depth selects the CDF set. With maximum 1 the symbol has two values; the
    // others allow depths 0 to 2.
    switch (Max_Tx_Depth[s->MiSize]) {
    case 1:
        depth = ZAv1ReadSymbol(d, c->Tx8x8Cdf[ctx], 2);
        break;
    case 2:
        depth = ZAv1ReadSymbol(d, c->Tx16x16Cdf[ctx], 3);
        break;
    case 3:
        depth = ZAv1ReadSymbol(d, c->Tx32x32Cdf[ctx], 3);
        break;
    default:
        depth = ZAv1ReadSymbol(d, c->Tx64x64Cdf[ctx], 3);
        break;
    }
    // Each level moves to the next smaller size: depth 2 takes TX_64X64 to TX_16X16.
    for (int i = 0; i < depth; i++)
        s->TxSize = Split_Tx_Size[s->TxSize];
}

void ZAv1ReadVarTxSize(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t row, int32_t col,
                       int32_t txSz, int depth) {
    // The caller visits parts beyond the frame edge too, but no symbol is coded for them.
    if (row >= s->MiRows || col >= s->MiCols) return;
    bool split = false;
    // At the smallest size or the depth limit no split symbol exists, so the node becomes a leaf
    // without reading.
    if (txSz != TX_4X4 && depth != MAX_VARTX_DEPTH)
        split =
            ZAv1ReadSymbol(d, s->TileCdfs->TxfmSplitCdf[TxfmSplitContext(s, row, col, txSz)], 2);
    int32_t w4 = Tx_Width[txSz] / MI_SIZE, h4 = Tx_Height[txSz] / MI_SIZE;
    if (split) {
        int32_t sub = Split_Tx_Size[txSz];
        int32_t stepW = Tx_Width[sub] / MI_SIZE, stepH = Tx_Height[sub] / MI_SIZE;
        // Stepping by the child's size handles square and rectangular splits alike: a TX_16X8 node
        // has two TX_8X8 children, a TX_16X16 node four.
        for (int32_t i = 0; i < h4; i += stepH)
            for (int32_t j = 0; j < w4; j += stepW)
                ZAv1ReadVarTxSize(s, d, row + i, col + j, sub, depth + 1);
        return;
    }
    // Every covered cell is filled at once, because the split contexts of the following siblings
    // read them.
    for (int32_t i = 0; i < h4; i++)
        for (int32_t j = 0; j < w4; j++)
            s->InterTxSizes[ZAv1Cell(s, row + i, col + j)] = uint8_t(txSz);
    // After a whole tree, TxSize holds the size of the last leaf read; the per-cell sizes are in
    // InterTxSizes.
    s->TxSize = txSz;
}

void ZAv1ReadBlockTxSize(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    int32_t bw4 = Num_4x4_Blocks_Wide[s->MiSize], bh4 = Num_4x4_Blocks_High[s->MiSize];
    if (s->TxMode == TX_MODE_SELECT && s->MiSize > BLOCK_4X4 && s->is_inter && !s->skip &&
        !s->Lossless) {
        int32_t maxTxSz = Max_Tx_Size_Rect[s->MiSize];
        int32_t txW4 = Tx_Width[maxTxSz] / MI_SIZE, txH4 = Tx_Height[maxTxSz] / MI_SIZE;
        // A block larger than its biggest transform holds several trees, read in raster order: a
        // 128x128 block has four of 64x64.
        for (int32_t row = s->MiRow; row < s->MiRow + bh4; row += txH4)
            for (int32_t col = s->MiCol; col < s->MiCol + bw4; col += txW4)
                ZAv1ReadVarTxSize(s, d, row, col, maxTxSz, 0);
        return;
    }
    // Only a skipped inter block may not select a depth. The single size is then spread over all
    // cells, since neighbours take their contexts from InterTxSizes whichever path was used.
    ZAv1ReadTxSize(s, d, !s->skip || !s->is_inter);
    for (int32_t row = s->MiRow; row < s->MiRow + bh4; row++)
        for (int32_t col = s->MiCol; col < s->MiCol + bw4; col++)
            s->InterTxSizes[ZAv1Cell(s, row, col)] = uint8_t(s->TxSize);
}
