// The decoding state of one VP8 key frame, created and destroyed by
// ZVp8Decode within the call.
#pragma once

#include "ZVp8BoolDecoder.h"
#include "ZVp8FrameHeader.h"

#include <cstdint>

// What a macroblock leaves to its right and lower neighbours: the modes
// of its edge sub-blocks and the non-zero flags of its edge blocks.
struct ZVp8Context {
    uint8_t modes[4];
    uint8_t nz[8]; // luma 0-3, U 4-5, V 6-7
    uint8_t nzY2;
};

struct ZVp8Dequant {
    int32_t yDc, yAc, y2Dc, y2Ac, uvDc, uvAc;
};

// Info byte of a macroblock: bits 0-1 segment, 2-4 luma mode, 5 inner
// edges to filter.
constexpr uint8_t kZVp8InfoInner = 0x20;

struct ZVp8Frame {
    ZVp8FrameHeader header;
    int32_t mbCols = 0;
    int32_t mbRows = 0;
    ZVp8Dequant dequant[4] = {};
    ZVp8BoolDecoder partitions[8];
    uint8_t* y = nullptr; // unfiltered until the loop filter runs
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    uint8_t* info = nullptr;      // one byte per macroblock
    ZVp8Context* above = nullptr; // one per macroblock column
    int16_t coeffs[24][16] = {};  // one macroblock's blocks, zero between macroblocks
};

// Modes from `modes`, residual tokens from the row's partition, and the
// reconstruction of one row of macroblocks. Prediction reads the rows
// above unfiltered, so the loop filter of a row waits for the row below.
void ZVp8DecodeMacroblockRow(ZVp8Frame* f, ZVp8BoolDecoder* modes, int32_t mby);
// The loop filter over one row of macroblocks (nothing at filter level 0);
// it also changes the lowest three pixel rows of the row above.
void ZVp8FilterRow(ZVp8Frame* f, int32_t mby);
// Pixel rows first..end-1 as RGBA into `out` (the whole picture's rows,
// width * 4 bytes each), chroma point-sampled.
void ZVp8ConvertRows(const ZVp8Frame& f, int32_t first, int32_t end, uint8_t* out);
// All rows of the picture.
void ZVp8ConvertToRgba(const ZVp8Frame& f, uint8_t* out);
