// decode_block: one block's syntax, then reconstruction, then the per-cell
// maps its neighbours read.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1DecodeObserver.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1Tables.h"

#include <cstring>

namespace {

// Takes one block through a fixed order: position and availability, then mode, palette and
// transform-size syntax, then prediction and residual, with all results passed along in the shared
// ZAv1DecoderState. SetAvailability settles whether the block carries chroma and which neighbours
// count as present before any syntax is read. StoreModes fills the mode maps ahead of prediction,
// while StoreBlock fills the remaining maps after the residual.
void SetAvailability(ZAv1DecoderState* s, int32_t r, int32_t c, int32_t bw4, int32_t bh4) {
    const ZAv1SequenceHeader& q = s->seq;
    // Where chroma is subsampled, two one-cell blocks share a chroma block and the odd one carries
    // it: in 4:2:0, of two such blocks at rows 6 and 7, only the one at row 7 can have chroma.
    if (bh4 == 1 && q.subsampling_y && (r & 1) == 0)
        s->HasChroma = 0;
    else if (bw4 == 1 && q.subsampling_x && (c & 1) == 0)
        s->HasChroma = 0;
    else
        s->HasChroma = q.NumPlanes > 1;
    s->AvailU = ZAv1IsInside(s, r - 1, c);
    s->AvailL = ZAv1IsInside(s, r, c - 1);
    s->AvailUChroma = s->AvailU;
    s->AvailLChroma = s->AvailL;
    if (!s->HasChroma) {
        s->AvailUChroma = s->AvailLChroma = 0;
        return;
    }
    // The chroma of a one-cell-high block at row 7 covers rows 6 and 7, so its neighbour above is
    // row 5, r - 2.
    if (q.subsampling_y && bh4 == 1) s->AvailUChroma = ZAv1IsInside(s, r - 2, c);
    if (q.subsampling_x && bw4 == 1) s->AvailLChroma = ZAv1IsInside(s, r, c - 2);
}

// Cells of the block inside the allocated maps (blocks may reach past
// MiRows and MiCols, never past the rounded map size).
void StoreModes(ZAv1DecoderState* s, int32_t bw4, int32_t bh4) {
    // A block without chroma leaves the UVModes cells as they were.
    bool uv = !s->is_inter && s->HasChroma;
    for (int32_t y = 0; y < bh4; y++) {
        int32_t row = ZAv1Cell(s, s->MiRow + y, s->MiCol);
        memset(s->YModes + row, s->YMode, size_t(bw4));
        if (uv) memset(s->UVModes + row, s->UVMode, size_t(bw4));
        for (int32_t x = 0; s->is_inter && x < bw4; x++) {
            s->Mvs[(row + x) * 2] = s->Mv[0];
            s->Mvs[(row + x) * 2 + 1] = s->Mv[1];
        }
    }
}

// Row by row: the byte maps are filled with memset, which the compiler
// cannot do for a cell loop whose byte stores may alias the state.
void StoreBlock(ZAv1DecoderState* s, int32_t bw4, int32_t bh4) {
    int8_t deltas[FRAME_LF_COUNT];
    for (int i = 0; i < FRAME_LF_COUNT; i++)
        deltas[i] = int8_t(s->DeltaLF[i]);
    for (int32_t y = 0; y < bh4; y++) {
        int32_t row = ZAv1Cell(s, s->MiRow + y, s->MiCol);
        memset(s->IsInters + row, s->is_inter, size_t(bw4));
        memset(s->Skips + row, s->skip, size_t(bw4));
        memset(s->MiSizes + row, s->MiSize, size_t(bw4));
        memset(s->SegmentIds + row, s->segment_id, size_t(bw4));
        for (int32_t x = 0; x < bw4; x++)
            memcpy(s->DeltaLFs + (row + x) * 4, deltas, sizeof deltas);
        if (!s->allow_screen_content_tools) continue;
        for (int32_t x = 0; x < bw4; x++) {
            int32_t cell = row + x;
            s->PaletteSizes[cell * 2] = uint8_t(s->PaletteSizeY);
            s->PaletteSizes[cell * 2 + 1] = uint8_t(s->PaletteSizeUV);
            // Each cell owns 16 colour entries, luma from 0 and U from 8.
            memcpy(s->PaletteColors + cell * 16, s->palette_colors_y, sizeof(s->palette_colors_y));
            memcpy(s->PaletteColors + cell * 16 + 8, s->palette_colors_u,
                   sizeof(s->palette_colors_u));
        }
    }
}

} // namespace

void ZAv1DecodeBlock(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c,
                     int32_t subSize) {
    // Guards the table lookups below; a size out of range leaves the state untouched.
    if (subSize < 0 || subSize >= BLOCK_SIZES) return;
    s->MiRow = r;
    s->MiCol = c;
    s->MiSize = subSize;
    int32_t bw4 = Num_4x4_Blocks_Wide[subSize], bh4 = Num_4x4_Blocks_High[subSize];
    SetAvailability(s, r, c, bw4, bh4);
    ZAv1IntraFrameModeInfo(s, d);
    ZAv1PaletteTokens(s, d);
    ZAv1ReadBlockTxSize(s, d);
    // The observer sees the parsed syntax before this block's maps or samples are written.
    if (s->Observer && s->Observer->blockDone) s->Observer->blockDone(s->Observer->user, s);
    if (s->skip) ZAv1ResetBlockContext(s, bw4, bh4);
    StoreModes(s, bw4, bh4);
    ZAv1ComputePrediction(s);
    ZAv1Residual(s, d);
    StoreBlock(s, bw4, bh4);
}
