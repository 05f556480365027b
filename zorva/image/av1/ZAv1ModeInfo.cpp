// intra_frame_mode_info: segment, skip, CDEF index, deltas, intra block
// copy, the intra modes with angle deltas and CFL alphas, palette and
// filter intra.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

int32_t SuperblockSize(const ZAv1DecoderState* s) {
    return s->seq.use_128x128_superblock ? BLOCK_128X128 : BLOCK_64X64;
}

// Lossless follows the segment, so it is refreshed on both paths; CflAllowed reads it later for
// the same block.
void IntraSegmentId(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    if (s->segmentation_enabled)
        ZAv1ReadSegmentId(s, d);
    else
        s->segment_id = 0;
    s->Lossless = s->LosslessArray[s->segment_id];
}

// When the segment id came first and its skip feature is on, skip is implied and no symbol is
// consumed. Otherwise the context, 0 to 2, counts the skipped blocks above and to the left.
void ReadSkip(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    if (s->SegIdPreSkip && s->segmentation_enabled &&
        s->FeatureEnabled[s->segment_id][SEG_LVL_SKIP]) {
        s->skip = 1;
        return;
    }
    int ctx = 0;
    if (s->AvailU) ctx += s->Skips[ZAv1Cell(s, s->MiRow - 1, s->MiCol)];
    if (s->AvailL) ctx += s->Skips[ZAv1Cell(s, s->MiRow, s->MiCol - 1)];
    s->skip = uint8_t(ZAv1ReadSymbol(d, s->TileCdfs->SkipCdf[ctx], 2));
}

void ReadCdef(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    if (s->skip || s->CodedLossless || !s->seq.enable_cdef || s->allow_intrabc) return;
    int32_t size4 = Num_4x4_Blocks_Wide[BLOCK_64X64];
    int32_t r = s->MiRow & ~(size4 - 1), c = s->MiCol & ~(size4 - 1);
    // 255 marks a 64x64 area whose index is still unread, so only the first block that gets this
    // far reads it and later ones in the area share it.
    if (s->cdef_idx[ZAv1Cell(s, r, c)] != 255) return;
    uint8_t idx = uint8_t(ZAv1ReadLiteral(d, s->cdef_bits));
    int32_t w4 = Num_4x4_Blocks_Wide[s->MiSize], h4 = Num_4x4_Blocks_High[s->MiSize];
    // A block larger than 64x64 stores the index at the corner of each 64x64 area it covers: a
    // 128x128 block writes four cells.
    for (int32_t i = r; i < r + h4; i += size4)
        for (int32_t j = c; j < c + w4; j += size4)
            s->cdef_idx[ZAv1Cell(s, i, j)] = idx;
}

// delta_q_abs / delta_lf_abs with its escape, sign and magnitude.
int32_t ReadDeltaValue(ZAv1SymbolDecoder* d, uint16_t* cdf) {
    int32_t abs = ZAv1ReadSymbol(d, cdf, DELTA_Q_SMALL + 1);
    if (abs == DELTA_Q_SMALL) {
        // The escape ranges join without gaps: remBits 1 gives 3 or 4, remBits 2 gives 5 to 8.
        int remBits = int(ZAv1ReadLiteral(d, 3)) + 1;
        abs = int32_t(ZAv1ReadLiteral(d, remBits)) + (1 << remBits) + 1;
    }
    // Zero has no sign bit.
    if (abs && ZAv1ReadLiteral(d, 1)) return -abs;
    return abs;
}

// A missing neighbour counts as DC_PRED, and its cell is not read.
int IntraModeContext(const ZAv1DecoderState* s, bool available, int32_t r, int32_t c) {
    return Intra_Mode_Context[available ? s->YModes[ZAv1Cell(s, r, c)] : DC_PRED];
}

// Relies on the directional modes being consecutive from V_PRED to D67_PRED.
bool IsDirectional(int32_t mode) {
    return mode >= V_PRED && mode <= D67_PRED;
}

// Small blocks and other modes return 0 without consuming a symbol. Otherwise the symbol is
// shifted to be symmetric around 0, from -MAX_ANGLE_DELTA to MAX_ANGLE_DELTA.
int32_t ReadAngleDelta(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t mode) {
    if (s->MiSize < BLOCK_8X8 || !IsDirectional(mode)) return 0;
    return ZAv1ReadSymbol(d, s->TileCdfs->AngleDeltaCdf[mode - V_PRED], 2 * MAX_ANGLE_DELTA + 1) -
           MAX_ANGLE_DELTA;
}

void ReadCflAlphas(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    // One symbol codes both signs in base 3. The pair with both zero is not coded, hence the + 1:
    // symbol 5 becomes 6, so signU is 2 and signV is 0.
    int signs = ZAv1ReadSymbol(d, s->TileCdfs->CflSignCdf, CFL_JOINT_SIGNS);
    int signU = (signs + 1) / 3, signV = (signs + 1) % 3;
    s->CflAlphaU = s->CflAlphaV = 0;
    if (signU != CFL_SIGN_ZERO) {
        // A zero sign never gets here, so signU - 1 is 0 or 1 and the context lies in 0 to 5.
        int ctx = (signU - 1) * 3 + signV;
        s->CflAlphaU = 1 + ZAv1ReadSymbol(d, s->TileCdfs->CflAlphaCdf[ctx], CFL_ALPHABET_SIZE);
        if (signU == CFL_SIGN_NEG) s->CflAlphaU = -s->CflAlphaU;
    }
    if (signV != CFL_SIGN_ZERO) {
        int ctx = (signV - 1) * 3 + signU;
        s->CflAlphaV = 1 + ZAv1ReadSymbol(d, s->TileCdfs->CflAlphaCdf[ctx], CFL_ALPHABET_SIZE);
        if (signV == CFL_SIGN_NEG) s->CflAlphaV = -s->CflAlphaV;
    }
}

// Lossless blocks need a 4x4 chroma block; others may be up to 32 luma samples on their longer
// side.
bool CflAllowed(const ZAv1DecoderState* s) {
    if (s->Lossless)
        return Subsampled_Size[s->MiSize][s->seq.subsampling_x][s->seq.subsampling_y] == BLOCK_4X4;
    int32_t bw4 = Num_4x4_Blocks_Wide[s->MiSize], bh4 = Num_4x4_Blocks_High[s->MiSize];
    return (bw4 > bh4 ? bw4 : bh4) <= 8;
}

// The two cases use different alphabets, so CflAllowed must agree with the encoder or every later
// symbol is misread. Needs YMode already set.
void ReadUvMode(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    ZAv1CdfContext* c = s->TileCdfs;
    if (CflAllowed(s))
        s->UVMode = ZAv1ReadSymbol(d, c->UVModeCflAllowedCdf[s->YMode], UV_INTRA_MODES_CFL_ALLOWED);
    else
        s->UVMode =
            ZAv1ReadSymbol(d, c->UVModeCflNotAllowedCdf[s->YMode], UV_INTRA_MODES_CFL_NOT_ALLOWED);
    if (s->UVMode == UV_CFL_PRED) ReadCflAlphas(s, d);
    s->AngleDeltaUV = ReadAngleDelta(s, d, s->UVMode);
}

// Must run after the palette is read, since a luma palette rules filter intra out. Both fields are
// reset first, so an early return leaves it off.
void ReadFilterIntra(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    s->use_filter_intra = 0;
    s->filter_intra_mode = 0;
    int32_t bw4 = Num_4x4_Blocks_Wide[s->MiSize], bh4 = Num_4x4_Blocks_High[s->MiSize];
    if (!s->seq.enable_filter_intra || s->YMode != DC_PRED || s->PaletteSizeY != 0 ||
        (bw4 > bh4 ? bw4 : bh4) > 8)
        return;
    s->use_filter_intra = uint8_t(ZAv1ReadSymbol(d, s->TileCdfs->FilterIntraCdfs[s->MiSize], 2));
    if (s->use_filter_intra)
        s->filter_intra_mode =
            ZAv1ReadSymbol(d, s->TileCdfs->FilterIntraModeCdf, INTRA_FILTER_MODES);
}

void IntraModes(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    s->is_inter = 0;
    int above = IntraModeContext(s, s->AvailU, s->MiRow - 1, s->MiCol);
    int left = IntraModeContext(s, s->AvailL, s->MiRow, s->MiCol - 1);
    s->YMode = ZAv1ReadSymbol(d, s->TileCdfs->YModeCdf[above][left], INTRA_MODES);
    s->AngleDeltaY = ReadAngleDelta(s, d, s->YMode);
    // Defaults for a block without chroma, which would otherwise keep the previous block's values.
    s->UVMode = DC_PRED;
    s->AngleDeltaUV = s->CflAlphaU = s->CflAlphaV = 0;
    if (s->HasChroma) ReadUvMode(s, d);
    s->PaletteSizeY = s->PaletteSizeUV = 0;
    int32_t bw4 = Num_4x4_Blocks_Wide[s->MiSize], bh4 = Num_4x4_Blocks_High[s->MiSize];
    // Palettes are for blocks from 8x8 up to 64 samples on a side. The sizes above are zeroed
    // first because ZAv1PaletteModeInfo sets them only when a palette is present.
    if (s->MiSize >= BLOCK_8X8 && bw4 <= 16 && bh4 <= 16 && s->allow_screen_content_tools)
        ZAv1PaletteModeInfo(s, d);
    ReadFilterIntra(s, d);
}

// No intra mode is coded for such a block, so every field IntraModes would set gets a neutral
// value before the vector is read.
void IntraBlockCopy(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    s->is_inter = 1;
    s->YMode = s->UVMode = DC_PRED;
    s->AngleDeltaY = s->AngleDeltaUV = s->CflAlphaU = s->CflAlphaV = 0;
    s->PaletteSizeY = s->PaletteSizeUV = 0;
    s->use_filter_intra = 0;
    s->filter_intra_mode = 0;
    ZAv1IntrabcMv(s, d);
}

} // namespace

void ZAv1ReadDeltaQIndex(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    // A skipped block that fills the whole superblock carries no delta.
    if ((s->MiSize == SuperblockSize(s) && s->skip) || !s->ReadDeltas) return;
    int32_t delta = ReadDeltaValue(d, s->TileCdfs->DeltaQCdf);
    // The result stays at 1 or more, so a delta cannot bring the index to 0. With delta -3 and
    // delta_q_res 2, index 10 moves by -12 and is clipped to 1.
    if (delta)
        s->CurrentQIndex = ZAv1Clip3(1, 255, s->CurrentQIndex + delta * (1 << s->delta_q_res));
}

void ZAv1ReadDeltaLf(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    if ((s->MiSize == SuperblockSize(s) && s->skip) || !s->ReadDeltas || !s->delta_lf_present)
        return;
    int count = 1;
    // Entries 0 and 1 are the luma directions, the last two the chroma planes, which a monochrome
    // stream leaves out.
    if (s->delta_lf_multi) count = s->seq.NumPlanes > 1 ? FRAME_LF_COUNT : FRAME_LF_COUNT - 2;
    for (int i = 0; i < count; i++) {
        uint16_t* cdf =
            s->delta_lf_multi ? s->TileCdfs->DeltaLFMultiCdf[i] : s->TileCdfs->DeltaLFCdf;
        int32_t delta = ReadDeltaValue(d, cdf);
        if (delta)
            s->DeltaLF[i] = ZAv1Clip3(-MAX_LOOP_FILTER, MAX_LOOP_FILTER,
                                      s->DeltaLF[i] + delta * (1 << s->delta_lf_res));
    }
}

// The order of calls is the order of the bitstream. The segment id comes before or after skip,
// depending on SegIdPreSkip, and ReadCdef and both delta readers depend on the skip just read.
void ZAv1IntraFrameModeInfo(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    s->skip = 0;
    if (s->SegIdPreSkip) IntraSegmentId(s, d);
    ReadSkip(s, d);
    if (!s->SegIdPreSkip) IntraSegmentId(s, d);
    ReadCdef(s, d);
    ZAv1ReadDeltaQIndex(s, d);
    ZAv1ReadDeltaLf(s, d);
    // Cleared after this block's deltas, so later blocks read none until it is set again.
    s->ReadDeltas = 0;
    s->use_intrabc = s->allow_intrabc ? uint8_t(ZAv1ReadSymbol(d, s->TileCdfs->IntrabcCdf, 2)) : 0;
    if (s->use_intrabc)
        IntraBlockCopy(s, d);
    else
        IntraModes(s, d);
}
