// coeffs(): the coefficient syntax of one transform block: the all-zero
// flag, the transform type, the end of block, the levels in reverse scan
// order, then signs and Exp-Golomb remainders in scan order.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1SymbolInline.h"
#include "ZAv1Tables.h"
#include "generated/ZAv1ReconTables.h"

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

int32_t ReadEob(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t txSz, int txSzCtx, int ptype,
                int txClass) {
    ZAv1CdfContext* c = s->TileCdfs;
    int multisize = (Tx_Width_Log2[txSz] < 5 ? Tx_Width_Log2[txSz] : 5) +
                    (Tx_Height_Log2[txSz] < 5 ? Tx_Height_Log2[txSz] : 5) - 4;
    int ctx = txClass == TX_CLASS_2D ? 0 : 1;
    int eobPt = 1;
    switch (multisize) {
    case 0:
        eobPt += ZAv1ReadSymbolOf<5>(d, c->EobPt16Cdf[ptype][ctx]);
        break;
    case 1:
        eobPt += ZAv1ReadSymbolOf<6>(d, c->EobPt32Cdf[ptype][ctx]);
        break;
    case 2:
        eobPt += ZAv1ReadSymbolOf<7>(d, c->EobPt64Cdf[ptype][ctx]);
        break;
    case 3:
        eobPt += ZAv1ReadSymbolOf<8>(d, c->EobPt128Cdf[ptype][ctx]);
        break;
    case 4:
        eobPt += ZAv1ReadSymbolOf<9>(d, c->EobPt256Cdf[ptype][ctx]);
        break;
    case 5:
        eobPt += ZAv1ReadSymbolOf<10>(d, c->EobPt512Cdf[ptype]);
        break;
    default:
        eobPt += ZAv1ReadSymbolOf<11>(d, c->EobPt1024Cdf[ptype]);
        break;
    }
    if (eobPt < 2) return eobPt;
    int32_t eob = (1 << (eobPt - 2)) + 1;
    if (eobPt >= 3) {
        if (ZAv1ReadSymbolOf<2>(d, c->EobExtraCdf[txSzCtx][ptype][eobPt - 3]))
            eob += 1 << (eobPt - 3);
        for (int i = 1; i < eobPt - 2; i++)
            if (ZAv1ReadBoolInline(d)) eob += 1 << (eobPt - 3 - i);
    }
    return eob;
}

// The geometry the level contexts work in: the block capped at 32 samples.
// Levels read so far sit in a byte map with four zero rows and columns past
// the block, so the neighbours of any position are read without bounds
// checks; each is kept capped at 15, as much as any context looks at. Only
// rows up to four past the last row the scan reaches up to its end are
// ever read: no more are cleared.
struct Grid {
    int bwl, width, height, txClass, stride;
    int lastRow; // the last row the coded part of the scan reaches
    int32_t txSz;
    int baseOffsets[SIG_REF_DIFF_OFFSET_NUM], brOffsets[3];
    uint8_t levels[(32 + 4) * (32 + 4)];
};

constexpr int kLevelCap = COEFF_BASE_RANGE + NUM_BASE_LEVELS + 1;

template <typename Position>
int32_t LastPosition(const Position* scan, int32_t eob) {
    int32_t last = 0;
    for (int32_t c = 0; c < eob; c++)
        last = scan[c] > last ? scan[c] : last;
    return last;
}

void PrepareLevels(Grid* g) {
    g->stride = g->width + 4;
    memset(g->levels, 0, size_t((g->lastRow + 1 + 4) * g->stride));
    for (int idx = 0; idx < SIG_REF_DIFF_OFFSET_NUM; idx++)
        g->baseOffsets[idx] = Sig_Ref_Diff_Offset[g->txClass][idx][0] * g->stride +
                              Sig_Ref_Diff_Offset[g->txClass][idx][1];
    for (int idx = 0; idx < 3; idx++)
        g->brOffsets[idx] = Mag_Ref_Offset_With_Tx_Class[g->txClass][idx][0] * g->stride +
                            Mag_Ref_Offset_With_Tx_Class[g->txClass][idx][1];
}

int BaseEobContext(const Grid& g, int32_t c) {
    int32_t area = g.height << g.bwl;
    if (c == 0) return 0;
    if (c <= area / 8) return 1;
    if (c <= area / 4) return 2;
    return 3;
}

int Min(int a, int b) {
    return a < b ? a : b;
}

// The base range after a level above NUM_BASE_LEVELS: up to four symbols,
// in a context from the three neighbours the class looks at.
template <int kClass>
ZAV1_SYMBOL_INLINE int ReadBaseRange(ZAv1SymbolDecoder* d, const Grid& g,
                                     uint16_t (*cdfs)[BR_CDF_SIZE + 1], const uint8_t* at, int row,
                                     int col, int level) {
    int mag = at[g.brOffsets[0]] + at[g.brOffsets[1]] + at[g.brOffsets[2]];
    mag = Min((mag + 1) >> 1, 6);
    bool nearStart = kClass == TX_CLASS_2D      ? row < 2 && col < 2
                     : kClass == TX_CLASS_HORIZ ? col == 0
                                                : row == 0;
    int ctx = row == 0 && col == 0 ? mag : mag + (nearStart ? 7 : 14);
    uint16_t* cdf = cdfs[ctx];
    for (int idx = 0; idx < COEFF_BASE_RANGE / (BR_CDF_SIZE - 1); idx++) {
        int br = ZAv1ReadSymbolOf<BR_CDF_SIZE>(d, cdf);
        level += br;
        if (br < BR_CDF_SIZE - 1) break;
    }
    return level;
}

// The base context of a position from its neighbours in the level map.
template <int kClass>
ZAV1_SYMBOL_INLINE int BaseContext(const Grid& g, const uint8_t* at, int row, int col) {
    int mag = 0;
#pragma GCC unroll 5
    for (int idx = 0; idx < SIG_REF_DIFF_OFFSET_NUM; idx++)
        mag += Min(at[g.baseOffsets[idx]], 3);
    int ctx = Min((mag + 1) >> 1, 4);
    if (kClass == TX_CLASS_2D) {
        if (row == 0 && col == 0) return 0;
        return ctx + Coeff_Base_Ctx_Offset[g.txSz][Min(row, 4)][Min(col, 4)];
    }
    return ctx + Coeff_Base_Pos_Ctx_Offset[Min(kClass == TX_CLASS_VERT ? row : col, 2)];
}

// The levels in reverse scan order, specialised per transform class and
// scan width so the context steps carry no class tests. The positions of
// nonzero levels are listed, last scanned first, for the sign pass.
template <int kClass, typename Position>
__attribute__((noinline)) int ReadLevelsOf(ZAv1DecoderState* s, ZAv1SymbolDecoder* outer, Grid& g,
                                           const Position* scan, int32_t eob, int txSzCtx,
                                           int ptype, uint16_t* nonzero) {
    ZAv1CdfContext* cdfs = s->TileCdfs;
    uint16_t(*baseCdfs)[5] = cdfs->CoeffBaseCdf[txSzCtx][ptype];
    uint16_t(*brCdfs)[5] = cdfs->CoeffBrCdf[Min(txSzCtx, TX_32X32)][ptype];
    int32_t* quant = s->Quant;
    const int bwl = g.bwl, colMask = g.width - 1;
    ZAv1SymbolDecoder local = *outer, *d = &local;
    int count = 0;
    for (int32_t c = eob - 1; c >= 0; c--) {
        int32_t pos = scan[c];
        int row = pos >> bwl, col = pos & colMask;
        uint8_t* at = g.levels + row * g.stride + col;
        int level;
        if (c == eob - 1)
            level = 1 + ZAv1ReadSymbolOf<3>(
                            d, cdfs->CoeffBaseEobCdf[txSzCtx][ptype][BaseEobContext(g, c)]);
        else
            level = ZAv1ReadSymbolOf<4>(d, baseCdfs[BaseContext<kClass>(g, at, row, col)]);
        if (level > NUM_BASE_LEVELS)
            level = ReadBaseRange<kClass>(d, g, brCdfs, at, row, col, level);
        quant[pos] = level;
        *at = uint8_t(Min(level, kLevelCap));
        nonzero[count] = uint16_t(pos);
        count += level != 0;
    }
    *outer = local;
    return count;
}

template <typename Position>
int ReadLevelsScan(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, Grid& g, const Position* scan,
                   int32_t eob, int txSzCtx, int ptype, uint16_t* nonzero) {
    if (g.txClass == TX_CLASS_2D)
        return ReadLevelsOf<TX_CLASS_2D>(s, d, g, scan, eob, txSzCtx, ptype, nonzero);
    if (g.txClass == TX_CLASS_HORIZ)
        return ReadLevelsOf<TX_CLASS_HORIZ>(s, d, g, scan, eob, txSzCtx, ptype, nonzero);
    return ReadLevelsOf<TX_CLASS_VERT>(s, d, g, scan, eob, txSzCtx, ptype, nonzero);
}

int ReadLevels(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, Grid& g, const ZAv1Scan& scan,
               int32_t eob, int txSzCtx, int ptype, uint16_t* nonzero) {
    PrepareLevels(&g);
    if (scan.narrow) return ReadLevelsScan(s, d, g, scan.narrow, eob, txSzCtx, ptype, nonzero);
    return ReadLevelsScan(s, d, g, scan.wide, eob, txSzCtx, ptype, nonzero);
}

// At most 20 zero prefix bits; after 20 the value bits follow directly.
int32_t ReadGolomb(ZAv1SymbolDecoder* d) {
    int zeros = 0;
    while (zeros < 20 && !ZAv1ReadBoolInline(d))
        zeros++;
    int32_t x = 1;
    for (int i = 0; i < zeros; i++)
        x = (x << 1) | ZAv1ReadBoolInline(d);
    return x;
}

int DcSignContext(const ZAv1DecoderState* s, int plane, int32_t x4, int32_t y4, int32_t w4,
                  int32_t h4) {
    int32_t maxX4 = s->MiCols, maxY4 = s->MiRows;
    if (plane > 0) {
        maxX4 >>= s->seq.subsampling_x;
        maxY4 >>= s->seq.subsampling_y;
    }
    int dcSign = 0;
    for (int32_t k = 0; k < w4; k++)
        if (x4 + k < maxX4) {
            uint8_t sign = s->AboveDcContext[plane][x4 + k];
            dcSign += sign == 2 ? 1 : sign == 1 ? -1 : 0;
        }
    for (int32_t k = 0; k < h4; k++)
        if (y4 + k < maxY4) {
            uint8_t sign = s->LeftDcContext[plane][y4 + k];
            dcSign += sign == 2 ? 1 : sign == 1 ? -1 : 0;
        }
    return dcSign < 0 ? 1 : dcSign > 0 ? 2 : 0;
}

// What the sign pass leaves for the block's contexts.
struct Signs {
    int32_t culLevel = 0;
    uint8_t dcCategory = 0;
};

// Signs and Exp-Golomb remainders of the listed nonzero levels in scan
// order; the first scanned one takes `dcSignCdf` when it is the first
// position of the scan. Sets QuantRows and QuantCols.
Signs ReadSigns(ZAv1DecoderState* s, ZAv1SymbolDecoder* outer, const Grid& g,
                const uint16_t* nonzero, int count, uint16_t* dcSignCdf) {
    ZAv1SymbolDecoder local = *outer, *d = &local;
    int32_t* quant = s->Quant;
    int32_t rows = 0, cols = 0;
    Signs out;
    for (int k = count - 1; k >= 0; k--) {
        int32_t pos = nonzero[k];
        int32_t level = quant[pos];
        bool sign =
            k == count - 1 && dcSignCdf ? ZAv1ReadSymbolOf<2>(d, dcSignCdf) : ZAv1ReadBoolInline(d);
        if (level > NUM_BASE_LEVELS + COEFF_BASE_RANGE)
            level = ReadGolomb(d) + COEFF_BASE_RANGE + NUM_BASE_LEVELS;
        if (pos == 0) out.dcCategory = sign ? 1 : 2;
        level &= 0xFFFFF;
        out.culLevel += level;
        quant[pos] = sign ? -level : level;
        rows = Max(rows, (pos >> g.bwl) + 1);
        cols = Max(cols, (pos & (g.width - 1)) + 1);
    }
    s->QuantRows = rows;
    s->QuantCols = cols;
    *outer = local;
    return out;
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
    int txSzCtx = (Tx_Size_Sqr[txSz] + Tx_Size_Sqr_Up[txSz] + 1) >> 1;
    int ptype = plane > 0;
    int32_t segEob = txSz == TX_16X64 || txSz == TX_64X16 ? 512 : Tx_Width[txSz] * Tx_Height[txSz];
    if (segEob > 1024) segEob = 1024;
    s->QuantRows = s->QuantCols = 0;
    int ctx = ZAv1AllZeroContext(s, plane, txSz, x4, y4);
    if (ZAv1ReadSymbolOf<2>(d, s->TileCdfs->TxbSkipCdf[txSzCtx][ctx])) {
        if (plane == 0)
            for (int32_t j = 0; j < h4; j++)
                memset(s->TxTypes + ZAv1Cell(s, y4 + j, x4), DCT_DCT, size_t(w4));
        SetContexts(s, plane, x4, y4, w4, h4, 0, 0);
        return 0;
    }
    if (plane == 0) ZAv1ReadTxType(s, d, x4, y4, txSz);
    s->PlaneTxType = ZAv1ComputeTxType(s, plane, txSz, x4, y4);
    ZAv1Scan scan = ZAv1GetScan(txSz, s->PlaneTxType);
    Grid g;
    g.txSz = txSz;
    g.txClass = ZAv1TxClass(s->PlaneTxType);
    int32_t adj = Adjusted_Tx_Size[txSz];
    g.bwl = Tx_Width_Log2[adj];
    g.width = 1 << g.bwl;
    g.height = Tx_Height[adj];
    int32_t eob = ReadEob(s, d, txSz, txSzCtx, ptype, g.txClass);
    if (eob > segEob) eob = segEob;
    // Quant is used only for a block with coefficients, and only in its rows
    // up to the last the scan reaches: clearing those is enough.
    int32_t last = scan.narrow ? LastPosition(scan.narrow, eob) : LastPosition(scan.wide, eob);
    g.lastRow = last >> g.bwl;
    memset(s->Quant, 0, sizeof(int32_t) * size_t((g.lastRow + 1) << g.bwl));
    uint16_t nonzero[1024];
    int count = ReadLevels(s, d, g, scan, eob, txSzCtx, ptype, nonzero);
    // The DC sign has its own CDF when the first scanned level is coded.
    uint16_t* dcSignCdf =
        s->Quant[scan.At(0)]
            ? s->TileCdfs->DcSignCdf[ptype][DcSignContext(s, plane, x4, y4, w4, h4)]
            : nullptr;
    Signs signs = ReadSigns(s, d, g, nonzero, count, dcSignCdf);
    int32_t culLevel = signs.culLevel;
    uint8_t dcCategory = signs.dcCategory;
    SetContexts(s, plane, x4, y4, w4, h4, uint8_t(culLevel < 63 ? culLevel : 63), dcCategory);
    return eob;
}
