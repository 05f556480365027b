// The tile syntax of intra frames: the superblock walk, partitions, and for
// each block its mode info, palette colour maps, transform sizes and the
// restoration units that start in its superblock. What is read goes into
// the current-block fields and the per-cell maps of the state. Nothing here
// fails: out-of-range values are clipped and a tile that runs past its data
// is caught afterwards by its SymbolMaxBits.
#pragma once

#include "ZAv1DecoderState.h"

#include <cstdint>

struct ZAv1SymbolDecoder;

// decode_tile over MiRowStart..MiRowEnd x MiColStart..MiColEnd: clears the
// tile's above contexts and references, then walks its superblocks.
void ZAv1DecodeTile(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// decode_partition at cell (r, c); nothing outside the frame.
void ZAv1DecodePartition(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c,
                         int32_t bSize);
// decode_block: mode info, colour maps and transform size, then the
// reconstruction calls (ZAv1Reconstruction.h), then the per-cell maps.
void ZAv1DecodeBlock(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c,
                     int32_t subSize);

// intra_frame_mode_info of the current block (MiRow, MiCol, MiSize and the
// availability fields set).
void ZAv1IntraFrameModeInfo(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// segment_id from its prediction; clipped to 0..7.
void ZAv1ReadSegmentId(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
void ZAv1ReadDeltaQIndex(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
void ZAv1ReadDeltaLf(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);

// PaletteSizeY/UV and the sorted palette colours of the current block.
void ZAv1PaletteModeInfo(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// Ascending merge of the above and left palettes of plane type 0 (Y) or 1
// (U), without repeats; returns the count (at most 16).
int ZAv1GetPaletteCache(const ZAv1DecoderState* s, int planeType, uint16_t cache[16]);
// ColorMapY and ColorMapUV; parts past the frame's edge repeat the last
// visible row and column.
void ZAv1PaletteTokens(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// Context of the colour index at (r, c) of a map with row stride 64;
// fills ColorOrder[8].
int ZAv1PaletteColorContext(const uint8_t* colorMap, int r, int c, int n, uint8_t colorOrder[8]);

// TxSize of the block and InterTxSizes over its cells (a transform tree for
// intra block copy blocks under TX_MODE_SELECT).
void ZAv1ReadBlockTxSize(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
void ZAv1ReadTxSize(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, bool allowSelect);
void ZAv1ReadVarTxSize(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t row, int32_t col,
                       int32_t txSz, int depth);
// Neighbour transform width and height in samples, for the tx_depth and
// txfm_split contexts.
int32_t ZAv1AboveTxWidth(const ZAv1DecoderState* s, int32_t row, int32_t col);
int32_t ZAv1LeftTxHeight(const ZAv1DecoderState* s, int32_t row, int32_t col);

// The restoration type and coefficients of one unit into LrType, LrWiener,
// LrSgrSet and LrSgrXqd; the coefficients become the plane's references.
void ZAv1ReadLrUnit(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int32_t unitRow,
                    int32_t unitCol);

// The vector of an intra block copy block: the reference stack of its
// neighbours, the predicted vector and the coded difference, into Mv.
void ZAv1IntrabcMv(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// One signed vector difference component in 1/8 samples.
int32_t ZAv1ReadMvComponent(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int mvCtx, int comp);

// Coefficient contexts over the tile's columns, and over its rows.
void ZAv1ClearAboveContext(ZAv1DecoderState* s);
void ZAv1ClearLeftContext(ZAv1DecoderState* s);
// BlockDecoded of the superblock at (r, c) of sbSize4 cells.
void ZAv1ClearBlockDecodedFlags(ZAv1DecoderState* s, int32_t r, int32_t c, int32_t sbSize4);

// is_inside: the cell lies in the current tile.
inline bool ZAv1IsInside(const ZAv1DecoderState* s, int32_t r, int32_t c) {
    return c >= s->MiColStart && c < s->MiColEnd && r >= s->MiRowStart && r < s->MiRowEnd;
}
