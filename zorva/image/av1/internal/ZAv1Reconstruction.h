// What block decoding hands to reconstruction (prediction, coefficients,
// inverse transforms), and the frame's in-loop filters.
#pragma once

#include <cstdint>

struct ZAv1DecoderState;
struct ZAv1SymbolDecoder;
struct ZAv1PlaneAdd;

// reset_block_context for a skipped block of bw4 x bh4 cells.
void ZAv1ResetBlockContext(ZAv1DecoderState* s, int bw4, int bh4);
// Intra block copy prediction (nothing for other blocks).
void ZAv1ComputePrediction(ZAv1DecoderState* s);
// One w x h plane block at (x, y) predicted from the current frame at the
// block's vector; reads are clamped to the decoded area.
void ZAv1PredictBlockCopy(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, int w, int h);
// The residual walk of the current block: every transform block of every
// coded plane is predicted, its coefficients read and added.
void ZAv1Residual(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// transform_tree for the luma of intra block copy blocks.
void ZAv1TransformTree(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t x, int32_t y, int32_t w,
                       int32_t h);
// transform_block; x and y count 4-sample units from the plane block's origin.
void ZAv1TransformBlock(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int32_t baseX,
                        int32_t baseY, int32_t txSz, int32_t x, int32_t y);
// coeffs(): the end of block of one transform block (0 when all zero);
// updates TxTypes and the above and left coefficient contexts. Quant is
// valid (levels and zeros) in its first QuantRows rows only.
int32_t ZAv1ReadCoeffs(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int32_t x, int32_t y,
                       int32_t txSz);
// A coefficient scan: positions in the order coefficients are coded, at
// row * min(w, 32) + column. Scans of up to 256 positions are narrow.
struct ZAv1Scan {
    const uint8_t* narrow;
    const uint16_t* wide;
    int32_t At(int32_t c) const { return narrow ? narrow[c] : wide[c]; }
};
ZAv1Scan ZAv1GetScan(int32_t txSz, int32_t txType);
// The transform set a block of this size may use (TX_SET_*).
int ZAv1GetTxSet(const ZAv1DecoderState* s, int32_t txSz);
// transform_type(): reads the luma type when the set allows a choice and
// fills the block's TxTypes cells.
void ZAv1ReadTxType(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t x4, int32_t y4,
                    int32_t txSz);
// compute_tx_type: the type a plane's transform block uses.
int32_t ZAv1ComputeTxType(const ZAv1DecoderState* s, int plane, int32_t txSz, int32_t x4,
                          int32_t y4);
// TX_CLASS_2D, TX_CLASS_HORIZ or TX_CLASS_VERT.
int ZAv1TxClass(int32_t txType);
// The all_zero context of a transform block at (x4, y4) in plane 4x4 units.
int ZAv1AllZeroContext(const ZAv1DecoderState* s, int plane, int32_t txSz, int32_t x4, int32_t y4);
// Dequantisation of Quant (levels at i * min(w, 32) + j, all within the
// first QuantRows rows and QuantCols columns, for the block's PlaneTxType),
// inverse transform and addition into the plane at (x, y).
void ZAv1Reconstruct(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, int32_t txSz);
// The row and column passes from Dequant into Residual (both row stride
// 64). With `add` (for blocks without flips) the output may instead go
// straight into the plane, added and clamped: then the result is true.
bool ZAv1InverseTransform2D(ZAv1DecoderState* s, int32_t txSz, const ZAv1PlaneAdd* add);
// The residual of a DCT_DCT block whose only non-zero Dequant value is the
// first: the same value at every position, as ZAv1InverseTransform2D gives.
int32_t ZAv1DcOnlyResidual(const ZAv1DecoderState* s, int32_t txSz);
// Prediction of one transform block.
void ZAv1PredictIntra(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, bool haveLeft,
                      bool haveAbove, bool haveAboveRight, bool haveBelowLeft, int32_t mode,
                      int log2W, int log2H);
void ZAv1PredictCfl(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, int32_t txSz);
void ZAv1PredictPalette(ZAv1DecoderState* s, int plane, int32_t startX, int32_t startY, int32_t x,
                        int32_t y, int32_t txSz);
// Deblocking, CDEF, super-resolution and loop restoration; false when
// memory fails.
bool ZAv1FilterFrame(ZAv1DecoderState* s);
