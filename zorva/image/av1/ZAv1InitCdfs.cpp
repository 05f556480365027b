/*
 * Resets an adaptive CDF context to the AV1 default tables, the state from which symbol decoding
 * then adapts. The entry point runs four groups that are the same for every frame, then the
 * coefficient group, whose tables depend on the base quantizer index. All groups write through
 * Copy, which rejects a size mismatch at compile time. They read nothing from the context and
 * write separate members, so their order is free. Values adapted earlier in those members are
 * lost.
 */
#include "ZAv1CdfContext.h"
#include "ZAv1DefaultCdfs.h"

#include <cstring>

namespace {

// Both arguments are array references, so sizeof sees the whole table rather than a pointer. The
// check compares byte counts only: two tables of equal size but different dimensions would pass
// it, so the pairing of names still matters. The bytes are copied as they are, so both sides need
// the same element type and layout.
template <class Dst, class Src>
void Copy(Dst& dst, const Src& src) {
    static_assert(sizeof(Dst) == sizeof(Src), "default CDF shape");
    memcpy(&dst, &src, sizeof(Dst));
}

// The motion vector defaults serve both MvCtx rows (and both components
// where the default has none).
template <class Dst, class Src>
void CopyPerContext(Dst (&dst)[2], const Src& src) {
    Copy(dst[0], src);
    Copy(dst[1], src);
}

// Writes four copies, one for each [context][component] pair. CopyPerContext is reused here for
// the inner dimension, where its two rows are the two components.
template <class Dst, class Src>
void CopyPerComponent(Dst (&dst)[2][2], const Src& src) {
    CopyPerContext(dst[0], src);
    CopyPerContext(dst[1], src);
}

// These tables need no selection or replication; each member takes the whole default of the same
// shape. YModeCdf starts from the intra-frame mode table.
void InitModeCdfs(ZAv1CdfContext* c) {
    Copy(c->YModeCdf, Default_Intra_Frame_Y_Mode_Cdf);
    Copy(c->UVModeCflNotAllowedCdf, Default_Uv_Mode_Cfl_Not_Allowed_Cdf);
    Copy(c->UVModeCflAllowedCdf, Default_Uv_Mode_Cfl_Allowed_Cdf);
    Copy(c->AngleDeltaCdf, Default_Angle_Delta_Cdf);
    Copy(c->IntrabcCdf, Default_Intrabc_Cdf);
    Copy(c->PartitionW8Cdf, Default_Partition_W8_Cdf);
    Copy(c->PartitionW16Cdf, Default_Partition_W16_Cdf);
    Copy(c->PartitionW32Cdf, Default_Partition_W32_Cdf);
    Copy(c->PartitionW64Cdf, Default_Partition_W64_Cdf);
    Copy(c->PartitionW128Cdf, Default_Partition_W128_Cdf);
    Copy(c->Tx8x8Cdf, Default_Tx_8x8_Cdf);
    Copy(c->Tx16x16Cdf, Default_Tx_16x16_Cdf);
    Copy(c->Tx32x32Cdf, Default_Tx_32x32_Cdf);
    Copy(c->Tx64x64Cdf, Default_Tx_64x64_Cdf);
    Copy(c->TxfmSplitCdf, Default_Txfm_Split_Cdf);
    Copy(c->FilterIntraModeCdf, Default_Filter_Intra_Mode_Cdf);
    Copy(c->FilterIntraCdfs, Default_Filter_Intra_Cdf);
    Copy(c->SegmentIdCdf, Default_Segment_Id_Cdf);
    Copy(c->SkipCdf, Default_Skip_Cdf);
}

// The helper follows the shape of the default table. The joint symbol covers both components at
// once and so has no component dimension, while the class and fraction defaults already hold one
// row per component. Sign, bit and high-precision defaults are shared by both. Choosing the wrong
// helper trips the size check in Copy.
void InitMvCdfs(ZAv1CdfContext* c) {
    CopyPerContext(c->MvJointCdf, Default_Mv_Joint_Cdf);
    CopyPerComponent(c->MvSignCdf, Default_Mv_Sign_Cdf);
    CopyPerContext(c->MvClassCdf, Default_Mv_Class_Cdf);
    CopyPerComponent(c->MvClass0BitCdf, Default_Mv_Class0_Bit_Cdf);
    CopyPerComponent(c->MvBitCdf, Default_Mv_Bit_Cdf);
    CopyPerContext(c->MvClass0FrCdf, Default_Mv_Class0_Fr_Cdf);
    CopyPerContext(c->MvFrCdf, Default_Mv_Fr_Cdf);
    CopyPerComponent(c->MvClass0HpCdf, Default_Mv_Class0_Hp_Cdf);
    CopyPerComponent(c->MvHpCdf, Default_Mv_Hp_Cdf);
}

// Colour index tables are separate for each palette size from 2 to 8, because the number of
// symbols in a CDF equals the number of colours.
void InitPaletteCdfs(ZAv1CdfContext* c) {
    Copy(c->PaletteYSizeCdf, Default_Palette_Y_Size_Cdf);
    Copy(c->PaletteUVSizeCdf, Default_Palette_Uv_Size_Cdf);
    Copy(c->PaletteSize2YColorCdf, Default_Palette_Size_2_Y_Color_Cdf);
    Copy(c->PaletteSize3YColorCdf, Default_Palette_Size_3_Y_Color_Cdf);
    Copy(c->PaletteSize4YColorCdf, Default_Palette_Size_4_Y_Color_Cdf);
    Copy(c->PaletteSize5YColorCdf, Default_Palette_Size_5_Y_Color_Cdf);
    Copy(c->PaletteSize6YColorCdf, Default_Palette_Size_6_Y_Color_Cdf);
    Copy(c->PaletteSize7YColorCdf, Default_Palette_Size_7_Y_Color_Cdf);
    Copy(c->PaletteSize8YColorCdf, Default_Palette_Size_8_Y_Color_Cdf);
    Copy(c->PaletteSize2UVColorCdf, Default_Palette_Size_2_Uv_Color_Cdf);
    Copy(c->PaletteSize3UVColorCdf, Default_Palette_Size_3_Uv_Color_Cdf);
    Copy(c->PaletteSize4UVColorCdf, Default_Palette_Size_4_Uv_Color_Cdf);
    Copy(c->PaletteSize5UVColorCdf, Default_Palette_Size_5_Uv_Color_Cdf);
    Copy(c->PaletteSize6UVColorCdf, Default_Palette_Size_6_Uv_Color_Cdf);
    Copy(c->PaletteSize7UVColorCdf, Default_Palette_Size_7_Uv_Color_Cdf);
    Copy(c->PaletteSize8UVColorCdf, Default_Palette_Size_8_Uv_Color_Cdf);
    Copy(c->PaletteYModeCdf, Default_Palette_Y_Mode_Cdf);
    Copy(c->PaletteUVModeCdf, Default_Palette_Uv_Mode_Cdf);
}

void InitOtherCdfs(ZAv1CdfContext* c) {
    Copy(c->DeltaQCdf, Default_Delta_Q_Cdf);
    Copy(c->DeltaLFCdf, Default_Delta_Lf_Cdf);
    // The multi variant has no default of its own: every row starts as the single delta LF table
    // and can adapt separately afterwards.
    for (auto& row : c->DeltaLFMultiCdf)
        Copy(row, Default_Delta_Lf_Cdf);
    Copy(c->IntraTxTypeSet1Cdf, Default_Intra_Tx_Type_Set1_Cdf);
    Copy(c->IntraTxTypeSet2Cdf, Default_Intra_Tx_Type_Set2_Cdf);
    Copy(c->InterTxTypeSet1Cdf, Default_Inter_Tx_Type_Set1_Cdf);
    Copy(c->InterTxTypeSet2Cdf, Default_Inter_Tx_Type_Set2_Cdf);
    Copy(c->InterTxTypeSet3Cdf, Default_Inter_Tx_Type_Set3_Cdf);
    Copy(c->CflSignCdf, Default_Cfl_Sign_Cdf);
    Copy(c->CflAlphaCdf, Default_Cfl_Alpha_Cdf);
    Copy(c->UseWienerCdf, Default_Use_Wiener_Cdf);
    Copy(c->UseSgrprojCdf, Default_Use_Sgrproj_Cdf);
    Copy(c->RestorationTypeCdf, Default_Restoration_Type_Cdf);
}

// q is the first index of every coefficient default and must be 0 to 3. Only that one set is
// copied, so the context keeps no trace of which q was used.
void InitCoeffCdfs(ZAv1CdfContext* c, int q) {
    Copy(c->TxbSkipCdf, Default_Txb_Skip_Cdf[q]);
    Copy(c->EobPt16Cdf, Default_Eob_Pt_16_Cdf[q]);
    Copy(c->EobPt32Cdf, Default_Eob_Pt_32_Cdf[q]);
    Copy(c->EobPt64Cdf, Default_Eob_Pt_64_Cdf[q]);
    Copy(c->EobPt128Cdf, Default_Eob_Pt_128_Cdf[q]);
    Copy(c->EobPt256Cdf, Default_Eob_Pt_256_Cdf[q]);
    Copy(c->EobPt512Cdf, Default_Eob_Pt_512_Cdf[q]);
    Copy(c->EobPt1024Cdf, Default_Eob_Pt_1024_Cdf[q]);
    Copy(c->EobExtraCdf, Default_Eob_Extra_Cdf[q]);
    Copy(c->DcSignCdf, Default_Dc_Sign_Cdf[q]);
    Copy(c->CoeffBaseEobCdf, Default_Coeff_Base_Eob_Cdf[q]);
    Copy(c->CoeffBaseCdf, Default_Coeff_Base_Cdf[q]);
    // coeff_br only indexes transform-size contexts up to TX_32X32.
    for (int t = 0; t < 4; t++)
        Copy(c->CoeffBrCdf[t], Default_Coeff_Br_Cdf[q][t]);
}

} // namespace

void ZAv1InitCdfs(ZAv1CdfContext* cdfs, int32_t base_q_idx) {
    InitModeCdfs(cdfs);
    InitMvCdfs(cdfs);
    InitPaletteCdfs(cdfs);
    InitOtherCdfs(cdfs);
    // The upper bounds are inclusive: 20 gives set 0, 21 and 60 give 1, 61 and 120 give 2, and 121
    // upwards gives 3.
    int q = base_q_idx <= 20 ? 0 : base_q_idx <= 60 ? 1 : base_q_idx <= 120 ? 2 : 3;
    InitCoeffCdfs(cdfs, q);
}
