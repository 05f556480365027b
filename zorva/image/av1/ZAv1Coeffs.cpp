// coeffs(): the coefficient syntax of one transform block. The all-zero
// case is complete; a block with coefficients marks the frame unsupported.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

#include <cstring>

namespace {

int32_t Max(int32_t a, int32_t b) {
    return a > b ? a : b;
}

void SetContexts(ZAv1DecoderState* s, int plane, int32_t x4, int32_t y4, int32_t w4, int32_t h4,
                 uint8_t culLevel, uint8_t dcCategory) {
    memset(s->AboveLevelContext[plane] + x4, culLevel, size_t(w4));
    memset(s->AboveDcContext[plane] + x4, dcCategory, size_t(w4));
    memset(s->LeftLevelContext[plane] + y4, culLevel, size_t(h4));
    memset(s->LeftDcContext[plane] + y4, dcCategory, size_t(h4));
}

} // namespace

int ZAv1AllZeroContext(const ZAv1DecoderState* s, int plane, int32_t txSz, int32_t x4, int32_t y4) {
    int32_t maxX4 = s->MiCols, maxY4 = s->MiRows;
    if (plane > 0) {
        maxX4 >>= s->seq.subsampling_x;
        maxY4 >>= s->seq.subsampling_y;
    }
    int32_t w = Tx_Width[txSz], h = Tx_Height[txSz], w4 = w >> 2, h4 = h >> 2;
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int32_t bsize = Subsampled_Size[s->MiSize][subX][subY];
    int32_t bw = bsize < BLOCK_SIZES ? Num_4x4_Blocks_Wide[bsize] * 4 : 0;
    int32_t bh = bsize < BLOCK_SIZES ? Num_4x4_Blocks_High[bsize] * 4 : 0;
    if (plane == 0) {
        int32_t top = 0, left = 0;
        for (int32_t k = 0; k < w4; k++)
            if (x4 + k < maxX4) top = Max(top, s->AboveLevelContext[plane][x4 + k]);
        for (int32_t k = 0; k < h4; k++)
            if (y4 + k < maxY4) left = Max(left, s->LeftLevelContext[plane][y4 + k]);
        if (bw == w && bh == h) return 0;
        if (top == 0 && left == 0) return 1;
        if (top == 0 || left == 0) return 2 + (Max(top, left) > 3);
        if (Max(top, left) <= 3) return 4;
        if ((top < left ? top : left) <= 3) return 5;
        return 6;
    }
    int above = 0, left = 0;
    for (int32_t i = 0; i < w4; i++)
        if (x4 + i < maxX4)
            above |= s->AboveLevelContext[plane][x4 + i] | s->AboveDcContext[plane][x4 + i];
    for (int32_t i = 0; i < h4; i++)
        if (y4 + i < maxY4)
            left |= s->LeftLevelContext[plane][y4 + i] | s->LeftDcContext[plane][y4 + i];
    int ctx = 7 + (above != 0) + (left != 0);
    if (bw * bh > w * h) ctx += 3;
    return ctx;
}

int32_t ZAv1ReadCoeffs(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int32_t x, int32_t y,
                       int32_t txSz) {
    int32_t x4 = x >> 2, y4 = y >> 2, w4 = Tx_Width[txSz] >> 2, h4 = Tx_Height[txSz] >> 2;
    int32_t txSzCtx = (Tx_Size_Sqr[txSz] + Tx_Size_Sqr_Up[txSz] + 1) >> 1;
    int ctx = ZAv1AllZeroContext(s, plane, txSz, x4, y4);
    if (!ZAv1ReadSymbol(d, s->TileCdfs->TxbSkipCdf[txSzCtx][ctx], 2)) {
        s->Unsupported = 1;
        return 0;
    }
    if (plane == 0)
        for (int32_t j = 0; j < h4; j++)
            memset(s->TxTypes + ZAv1Cell(s, y4 + j, x4), DCT_DCT, size_t(w4));
    SetContexts(s, plane, x4, y4, w4, h4, 0, 0);
    return 0;
}
