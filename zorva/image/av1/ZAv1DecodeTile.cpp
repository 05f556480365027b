// decode_tile: the superblock walk of one tile, with the restoration units
// that start in each superblock.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

#include <cstring>

namespace {

// Walks one tile superblock by superblock in raster order, resetting the state that must not leak
// across tiles, rows or superblocks before the partition tree is decoded. The tile bounds in
// ZAv1DecoderState must be set before ZAv1DecodeTile runs, since the context clears and the
// decoded flags are derived from them. Above contexts and the delta references are reset once per
// tile, left contexts once per superblock row, and the CDEF indices and decoded flags at each
// superblock.
int32_t SuperblockSize(const ZAv1DecoderState* s) {
    return s->seq.use_128x128_superblock ? BLOCK_128X128 : BLOCK_64X64;
}

void ClearCdef(ZAv1DecoderState* s, int32_t r, int32_t c) {
    // One cell stands for each 64x64 area, its top left one, so a 128x128 superblock has four to
    // reset, 16 cells apart.
    s->cdef_idx[ZAv1Cell(s, r, c)] = 255;
    if (!s->seq.use_128x128_superblock) return;
    int32_t step = Num_4x4_Blocks_Wide[BLOCK_64X64];
    s->cdef_idx[ZAv1Cell(s, r, c + step)] = 255;
    s->cdef_idx[ZAv1Cell(s, r + step, c)] = 255;
    s->cdef_idx[ZAv1Cell(s, r + step, c + step)] = 255;
}

// Rounds up for a non-negative a and a positive b; the 64-bit arguments keep the scaled products
// in ReadLr from overflowing.
int32_t CeilDiv(int64_t a, int64_t b) {
    return int32_t((a + b - 1) / b);
}

// read_lr for the superblock at (r, c).
void ReadLr(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c, int32_t bSize) {
    // Returns before any symbol is read, as the stream holds no restoration units in these cases.
    if (s->allow_intrabc || !s->UsesLr) return;
    int32_t w = Num_4x4_Blocks_Wide[bSize], h = Num_4x4_Blocks_High[bSize];
    for (int plane = 0; plane < s->seq.NumPlanes; plane++) {
        int32_t size = s->LoopRestorationSize[plane];
        if (s->FrameRestorationType[plane] == RESTORE_NONE || size <= 0) continue;
        int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
        // Rounding up both ends gives a unit to the superblock that holds its first row. With
        // 64x64 superblocks and 256-sample luma units, r = 0 gives rows 0 to 1, so unit 0 is read;
        // r = 16 gives ceil(64 / 256) = 1 to ceil(128 / 256) = 1, so nothing is read.
        int32_t rowStart = CeilDiv(int64_t(r) * (MI_SIZE >> subY), size);
        int32_t rowEnd = CeilDiv(int64_t(r + h) * (MI_SIZE >> subY), size);
        if (rowEnd > s->LrUnitRows[plane]) rowEnd = s->LrUnitRows[plane];
        int64_t num = MI_SIZE >> subX, den = size;
        // Unit columns are counted in upscaled samples while c is in coded ones. With a
        // denominator of 16 and 64-sample units, c = 16 becomes 16 * 4 * 16 / (64 * 8) = unit 2.
        if (s->use_superres) {
            num *= s->SuperresDenom;
            den *= SUPERRES_NUM;
        }
        int32_t colStart = CeilDiv(c * num, den);
        int32_t colEnd = CeilDiv((c + w) * num, den);
        if (colEnd > s->LrUnitCols[plane]) colEnd = s->LrUnitCols[plane];
        for (int32_t unitRow = rowStart; unitRow < rowEnd; unitRow++)
            for (int32_t unitCol = colStart; unitCol < colEnd; unitCol++)
                ZAv1ReadLrUnit(s, d, plane, unitRow, unitCol);
    }
}

// Restoration coefficients and loop filter deltas are coded against the previous values, so each
// tile starts from fixed ones and does not depend on another tile.
void ResetTileReferences(ZAv1DecoderState* s) {
    for (int32_t& delta : s->DeltaLF)
        delta = 0;
    for (int plane = 0; plane < s->seq.NumPlanes; plane++) {
        for (int pass = 0; pass < 2; pass++) {
            s->RefSgrXqd[plane][pass] = Sgrproj_Xqd_Mid[pass];
            for (int i = 0; i < WIENER_COEFFS; i++)
                s->RefLrWiener[plane][pass][i] = Wiener_Taps_Mid[i];
        }
    }
}

} // namespace

void ZAv1ClearAboveContext(ZAv1DecoderState* s) {
    for (int plane = 0; plane < s->seq.NumPlanes; plane++) {
        int subX = plane ? s->seq.subsampling_x : 0;
        // The end is rounded up so that an odd column count keeps its last chroma cell: MiColEnd 5
        // gives 3.
        int32_t from = s->MiColStart >> subX, to = (s->MiColEnd + subX) >> subX;
        memset(s->AboveLevelContext[plane] + from, 0, size_t(to - from));
        memset(s->AboveDcContext[plane] + from, 0, size_t(to - from));
    }
}

void ZAv1ClearLeftContext(ZAv1DecoderState* s) {
    for (int plane = 0; plane < s->seq.NumPlanes; plane++) {
        int subY = plane ? s->seq.subsampling_y : 0;
        int32_t from = s->MiRowStart >> subY, to = (s->MiRowEnd + subY) >> subY;
        memset(s->LeftLevelContext[plane] + from, 0, size_t(to - from));
        memset(s->LeftDcContext[plane] + from, 0, size_t(to - from));
    }
}

// Index 0 of both dimensions is the neighbour just outside the superblock, so the cell at (y, x)
// is flagged at [y + 1][x + 1].
void ZAv1ClearBlockDecodedFlags(ZAv1DecoderState* s, int32_t r, int32_t c, int32_t sbSize4) {
    for (int plane = 0; plane < s->seq.NumPlanes; plane++) {
        int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
        int32_t sbWidth4 = (s->MiColEnd - c) >> subX, sbHeight4 = (s->MiRowEnd - r) >> subY;
        // Decoded: the row above up to the tile's right edge and the column
        // to the left down to its bottom edge.
        int32_t count = (sbSize4 >> subX) + 2 < 36 ? (sbSize4 >> subX) + 2 : 36;
        // With 10 luma columns left in the tile and a 64x64 superblock, count is 18 and the first
        // 11 flags are set: the corner and the 10 columns.
        int32_t above = sbWidth4 + 1 < count ? sbWidth4 + 1 : count;
        memset(s->BlockDecoded[plane][0], 1, size_t(above));
        memset(s->BlockDecoded[plane][0] + above, 0, size_t(count - above));
        for (int32_t y = 0; y <= (sbSize4 >> subY) && y + 1 <= 35; y++) {
            uint8_t* row = s->BlockDecoded[plane][y + 1];
            memset(row, 0, size_t(count));
            row[0] = y < sbHeight4;
        }
        // The loop may have set this entry, but it lies below the superblock, where the left
        // neighbour is not decoded yet.
        int32_t last = (sbSize4 >> subY) + 1;
        if (last <= 35) s->BlockDecoded[plane][last][0] = 0;
    }
}

void ZAv1DecodeTile(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    ZAv1ClearAboveContext(s);
    ResetTileReferences(s);
    int32_t sbSize = SuperblockSize(s);
    int32_t sbSize4 = Num_4x4_Blocks_Wide[sbSize];
    for (int32_t r = s->MiRowStart; r < s->MiRowEnd; r += sbSize4) {
        ZAv1ClearLeftContext(s);
        for (int32_t c = s->MiColStart; c < s->MiColEnd; c += sbSize4) {
            s->ReadDeltas = s->delta_q_present;
            ClearCdef(s, r, c);
            ZAv1ClearBlockDecodedFlags(s, r, c, sbSize4);
            // Restoration units precede the partition syntax in the stream, so this order cannot
            // change.
            ReadLr(s, d, r, c, sbSize);
            ZAv1DecodePartition(s, d, r, c, sbSize);
        }
    }
}
