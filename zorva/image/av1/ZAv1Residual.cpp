// residual(), transform_tree() and transform_block(): the walk over a
// block's transform blocks, plane by plane in 64 x 64 chunks.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1Tables.h"

#include <cstring>

namespace {

// Luma looks up with both shifts zero. A result of BLOCK_SIZES or more means there is no usable
// size, so both callers test for it before using it as a table index.
int32_t PlaneResidualSize(const ZAv1DecoderState* s, int32_t size, int plane) {
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    return Subsampled_Size[size][subX][subY];
}

// get_tx_size: chroma uses the largest size of its residual block, never a
// 64-sample side.
int32_t PlaneTxSize(const ZAv1DecoderState* s, int plane) {
    if (plane == 0) return s->TxSize;
    int32_t planeSize = PlaneResidualSize(s, s->MiSize, plane);
    if (planeSize >= BLOCK_SIZES) return TX_4X4;
    int32_t uvTx = Max_Tx_Size_Rect[planeSize];
    // A 64-sample side is cut to 32 while a 16-sample side is kept: 16x64 becomes TX_16X32, and
    // 64x32 becomes TX_32X32.
    if (Tx_Width[uvTx] == 64 || Tx_Height[uvTx] == 64) {
        if (Tx_Width[uvTx] == 16) return TX_16X32;
        if (Tx_Height[uvTx] == 16) return TX_32X16;
        return TX_32X32;
    }
    return uvTx;
}

// Linear search for an exact match of both sides; a shape no transform has falls back to TX_4X4.
int32_t FindTxSize(int32_t w, int32_t h) {
    for (int32_t tx = 0; tx < TX_SIZES_ALL; tx++)
        if (Tx_Width[tx] == w && Tx_Height[tx] == h) return tx;
    return TX_4X4;
}

bool Decoded(const ZAv1DecoderState* s, int plane, int32_t row, int32_t col) {
    if (row < -1 || col < -1 || row > 34 || col > 34) return false;
    return s->BlockDecoded[plane][row + 1][col + 1];
}

// Predicts one transform block. A palette replaces the intra predictor entirely, and
// chroma-from-luma first predicts DC and then lets ZAv1PredictCfl work on that result, so the
// order of the two calls matters.
void Predict(ZAv1DecoderState* s, int plane, int32_t startX, int32_t startY, int32_t x, int32_t y,
             int32_t txSz, int32_t sbRow, int32_t sbCol) {
    bool palette = plane == 0 ? s->PaletteSizeY : s->PaletteSizeUV;
    if (palette) {
        ZAv1PredictPalette(s, plane, startX, startY, x, y, txSz);
        return;
    }
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    bool cfl = plane > 0 && s->UVMode == UV_CFL_PRED;
    int32_t mode = plane == 0 ? s->YMode : cfl ? DC_PRED : s->UVMode;
    int32_t stepX = Tx_Width[txSz] >> 2, stepY = Tx_Height[txSz] >> 2;
    // x and y are offsets inside the block, so a nonzero one means the neighbouring samples belong
    // to this same block and exist whatever the block's own availability says.
    bool haveLeft = (plane == 0 ? s->AvailL : s->AvailLChroma) || x > 0;
    bool haveAbove = (plane == 0 ? s->AvailU : s->AvailUChroma) || y > 0;
    // Tests the cell one row up and just past the right edge: an 8x8 luma transform at row 4,
    // column 4 asks for row 3, column 6.
    bool aboveRight = Decoded(s, plane, (sbRow >> subY) - 1, (sbCol >> subX) + stepX);
    bool belowLeft = Decoded(s, plane, (sbRow >> subY) + stepY, (sbCol >> subX) - 1);
    ZAv1PredictIntra(s, plane, startX, startY, haveLeft, haveAbove, aboveRight, belowLeft, mode,
                     Tx_Width_Log2[txSz], Tx_Height_Log2[txSz]);
    if (cfl) ZAv1PredictCfl(s, plane, startX, startY, txSz);
}

} // namespace

// Predicts (intra only), reads coefficients and adds the residual, then marks the area decoded.
// Later transform blocks predict from these samples and flags, so neither the steps nor the calls
// can be reordered.
void ZAv1TransformBlock(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int32_t baseX,
                        int32_t baseY, int32_t txSz, int32_t x, int32_t y) {
    int32_t startX = baseX + 4 * x, startY = baseY + 4 * y;
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    // Scales back to luma units of 4 samples: chroma startX 20 with subsampling 1 gives 40, so
    // column 10.
    int32_t row = (startY << subY) >> MI_SIZE_LOG2, col = (startX << subX) >> MI_SIZE_LOG2;
    int32_t sbMask = s->seq.use_128x128_superblock ? 31 : 15;
    int32_t sbRow = row & sbMask, sbCol = col & sbMask;
    int32_t stepX = Tx_Width[txSz] >> MI_SIZE_LOG2, stepY = Tx_Height[txSz] >> MI_SIZE_LOG2;
    // A transform starting outside the frame reads no symbols; one that only overlaps the edge is
    // still processed in full.
    if (startX >= (s->MiCols * MI_SIZE) >> subX || startY >= (s->MiRows * MI_SIZE) >> subY) return;
    if (!s->is_inter) {
        Predict(s, plane, startX, startY, x, y, txSz, sbRow, sbCol);
        if (plane == 0) {
            s->MaxLumaW = startX + stepX * 4;
            s->MaxLumaH = startY + stepY * 4;
        }
    }
    if (!s->skip && ZAv1ReadCoeffs(s, d, plane, startX, startY, txSz) > 0)
        ZAv1Reconstruct(s, plane, startX, startY, txSz);
    // Flag columns are offset by one and end at index 35, so the span is cut: c 25 with stepX 16
    // marks 11 cells.
    int32_t c = (sbCol >> subX) + 1, decodedWide = 36 - c < stepX ? 36 - c : stepX;
    for (int32_t i = 0; i < stepY; i++) {
        // Recorded for skipped blocks and blocks without coefficients too, at positions in the
        // plane's own subsampled grid.
        memset(s->LoopfilterTxSizes[plane] + ZAv1Cell(s, (row >> subY) + i, col >> subX), txSz,
               size_t(stepX));
        int32_t r = (sbRow >> subY) + i + 1;
        if (r < 36 && decodedWide > 0)
            memset(&s->BlockDecoded[plane][r][c], 1, size_t(decodedWide));
    }
}

// Splits an inter luma area until it fits the transform size stored at its top-left corner. A
// 32x32 area over 16x16 transforms becomes four calls, left to right and then top to bottom, which
// is the order the symbols are read in.
void ZAv1TransformTree(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t x, int32_t y, int32_t w,
                       int32_t h) {
    // Comes before the lookup so that InterTxSizes is read only at positions inside the frame.
    if (x >= s->MiCols * MI_SIZE || y >= s->MiRows * MI_SIZE) return;
    int32_t lumaTx = s->InterTxSizes[ZAv1Cell(s, y >> MI_SIZE_LOG2, x >> MI_SIZE_LOG2)];
    if (w <= Tx_Width[lumaTx] && h <= Tx_Height[lumaTx]) {
        ZAv1TransformBlock(s, d, 0, x, y, FindTxSize(w, h), 0, 0);
        return;
    }
    if (w > h) {
        ZAv1TransformTree(s, d, x, y, w / 2, h);
        ZAv1TransformTree(s, d, x + w / 2, y, w / 2, h);
    } else if (w < h) {
        ZAv1TransformTree(s, d, x, y, w, h / 2);
        ZAv1TransformTree(s, d, x, y + h / 2, w, h / 2);
    } else {
        ZAv1TransformTree(s, d, x, y, w / 2, h / 2);
        ZAv1TransformTree(s, d, x + w / 2, y, w / 2, h / 2);
        ZAv1TransformTree(s, d, x, y + h / 2, w / 2, h / 2);
        ZAv1TransformTree(s, d, x + w / 2, y + h / 2, w / 2, h / 2);
    }
}

// Walks the block in 64x64 chunks and finishes the planes of one chunk before starting the next,
// since coefficients are read from the stream during the walk.
void ZAv1Residual(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    int32_t bw4 = Num_4x4_Blocks_Wide[s->MiSize], bh4 = Num_4x4_Blocks_High[s->MiSize];
    // A 128x64 block has bw4 32 and bh4 16, so it takes two chunks across and one down.
    int32_t widthChunks = bw4 > 16 ? bw4 >> 4 : 1, heightChunks = bh4 > 16 ? bh4 >> 4 : 1;
    int32_t chunkSize = widthChunks > 1 || heightChunks > 1 ? BLOCK_64X64 : s->MiSize;
    for (int32_t chunkY = 0; chunkY < heightChunks; chunkY++) {
        for (int32_t chunkX = 0; chunkX < widthChunks; chunkX++) {
            int32_t miRow = s->MiRow + (chunkY << 4), miCol = s->MiCol + (chunkX << 4);
            for (int plane = 0; plane < 1 + s->HasChroma * 2; plane++) {
                int32_t txSz = s->Lossless ? TX_4X4 : PlaneTxSize(s, plane);
                int32_t stepX = Tx_Width[txSz] >> 2, stepY = Tx_Height[txSz] >> 2;
                int32_t planeSize = PlaneResidualSize(s, chunkSize, plane);
                if (planeSize >= BLOCK_SIZES) continue;
                int32_t w4 = Num_4x4_Blocks_Wide[planeSize], h4 = Num_4x4_Blocks_High[planeSize];
                int subX = plane ? s->seq.subsampling_x : 0,
                    subY = plane ? s->seq.subsampling_y : 0;
                // Only inter luma can mix transform sizes within a block; lossless blocks use 4x4
                // throughout and take the plain loop.
                if (s->is_inter && !s->Lossless && !plane) {
                    ZAv1TransformTree(s, d, (miCol >> subX) * MI_SIZE, (miRow >> subY) * MI_SIZE,
                                      w4 * 4, h4 * 4);
                    continue;
                }
                // The base stays at the block's corner and the chunk offset goes into x and y, so
                // Predict sees neighbours in an earlier chunk as available. Chunk 1 adds 16 units
                // in luma, 8 in subsampled chroma.
                int32_t baseX = (s->MiCol >> subX) * MI_SIZE, baseY = (s->MiRow >> subY) * MI_SIZE;
                for (int32_t y = 0; y < h4; y += stepY)
                    for (int32_t x = 0; x < w4; x += stepX)
                        ZAv1TransformBlock(s, d, plane, baseX, baseY, txSz,
                                           x + ((chunkX << 4) >> subX),
                                           y + ((chunkY << 4) >> subY));
            }
        }
    }
}
