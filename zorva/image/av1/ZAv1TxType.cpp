// Transform sets and types: which types a block may use, the luma type read
// from the tile, the type each plane uses, and the scan that follows it.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"
#include "generated/ZAv1ReconTables.h"

#include <cstring>

namespace {

// Settles transform types in two stages. ZAv1ReadTxType reads one type per luma transform block
// and stamps it over that block's cells in TxTypes. ZAv1ComputeTxType then gives the type per
// plane, from that map for luma and inter chroma or from UVMode for intra chroma, so the cells
// must be filled first. Both stages take the set from ZAv1GetTxSet.
bool InSet(const ZAv1DecoderState* s, int set, int32_t txType) {
    return s->is_inter ? Tx_Type_In_Set_Inter[set][txType] : Tx_Type_In_Set_Intra[set][txType];
}

// get_qindex(1, segment_id): the block's delta is ignored here.
int32_t SegmentQIndex(const ZAv1DecoderState* s) {
    int32_t q = s->base_q_idx;
    if (s->segmentation_enabled && s->FeatureEnabled[s->segment_id][SEG_LVL_ALT_Q]) {
        q += s->FeatureData[s->segment_id][SEG_LVL_ALT_Q];
        // A base of 250 with a delta of 10 gives 260, held at 255.
        q = q < 0 ? 0 : q > 255 ? 255 : q;
    }
    return q;
}

int32_t ReadType(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int set, int32_t txSz) {
    ZAv1CdfContext* c = s->TileCdfs;
    int sqr = Tx_Size_Sqr[txSz];
    if (s->is_inter) {
        // The set bounds sqr: set 1 comes up for TX_4X4 and TX_8X8 alone, hence two CDF rows, and
        // set 2 for TX_16X16 alone, hence no size index.
        if (set == TX_SET_INTER_1)
            return Tx_Type_Inter_Inv_Set1[ZAv1ReadSymbol(d, c->InterTxTypeSet1Cdf[sqr], 16)];
        if (set == TX_SET_INTER_2)
            return Tx_Type_Inter_Inv_Set2[ZAv1ReadSymbol(d, c->InterTxTypeSet2Cdf, 12)];
        return Tx_Type_Inter_Inv_Set3[ZAv1ReadSymbol(d, c->InterTxTypeSet3Cdf[sqr], 2)];
    }
    int intraDir =
        s->use_filter_intra ? Filter_Intra_Mode_To_Intra_Dir[s->filter_intra_mode] : s->YMode;
    if (set == TX_SET_INTRA_1)
        return Tx_Type_Intra_Inv_Set1[ZAv1ReadSymbol(d, c->IntraTxTypeSet1Cdf[sqr][intraDir], 7)];
    return Tx_Type_Intra_Inv_Set2[ZAv1ReadSymbol(d, c->IntraTxTypeSet2Cdf[sqr][intraDir], 5)];
}

} // namespace

int ZAv1GetTxSet(const ZAv1DecoderState* s, int32_t txSz) {
    int sqr = Tx_Size_Sqr[txSz], sqrUp = Tx_Size_Sqr_Up[txSz];
    // TX_8X32 has sqr TX_8X8 but sqrUp TX_32X32: inter gets TX_SET_INTER_3, intra DCT only.
    if (sqrUp > TX_32X32) return TX_SET_DCTONLY;
    if (s->is_inter) {
        if (s->reduced_tx_set || sqrUp == TX_32X32) return TX_SET_INTER_3;
        return sqr == TX_16X16 ? TX_SET_INTER_2 : TX_SET_INTER_1;
    }
    if (sqrUp == TX_32X32) return TX_SET_DCTONLY;
    if (s->reduced_tx_set || sqr == TX_16X16) return TX_SET_INTRA_2;
    return TX_SET_INTRA_1;
}

void ZAv1ReadTxType(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t x4, int32_t y4,
                    int32_t txSz) {
    int set = ZAv1GetTxSet(s, txSz);
    int32_t txType = DCT_DCT;
    // Otherwise no symbol is consumed; reading one here would put every later symbol of the tile
    // out of step.
    if (set > 0 && SegmentQIndex(s) > 0) txType = ReadType(s, d, set, txSz);
    int32_t w4 = Tx_Width[txSz] >> 2, h4 = Tx_Height[txSz] >> 2;
    for (int32_t j = 0; j < h4; j++)
        memset(s->TxTypes + ZAv1Cell(s, y4 + j, x4), txType, size_t(w4));
}

int32_t ZAv1ComputeTxType(const ZAv1DecoderState* s, int plane, int32_t txSz, int32_t x4,
                          int32_t y4) {
    if (s->Lossless || Tx_Size_Sqr_Up[txSz] > TX_32X32) return DCT_DCT;
    if (plane == 0) return s->TxTypes[ZAv1Cell(s, y4, x4)];
    int set = ZAv1GetTxSet(s, txSz);
    int32_t txType;
    if (s->is_inter) {
        // Chroma cells scale up to luma cells, which may precede this block: with MiCol 5, x4 2
        // gives column 4, a neighbour's cell, so the maximum picks 5.
        int32_t col = x4 << s->seq.subsampling_x, row = y4 << s->seq.subsampling_y;
        txType = s->TxTypes[ZAv1Cell(s, row > s->MiRow ? row : s->MiRow,
                                     col > s->MiCol ? col : s->MiCol)];
    } else {
        txType = Mode_To_Txfm[s->UVMode];
    }
    // The chroma size may have a narrower set than the one the type came from.
    return InSet(s, set, txType) ? txType : DCT_DCT;
}

int ZAv1TxClass(int32_t txType) {
    if (txType == V_DCT || txType == V_ADST || txType == V_FLIPADST) return TX_CLASS_VERT;
    if (txType == H_DCT || txType == H_ADST || txType == H_FLIPADST) return TX_CLASS_HORIZ;
    return TX_CLASS_2D;
}
