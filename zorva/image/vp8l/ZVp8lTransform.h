// The four transforms of the lossless bitstream and their inverses, undone
// a batch of rows at a time.
#pragma once

#include <cstdint>

enum ZVp8lTransformType : int32_t {
    kZVp8lPredictor = 0,
    kZVp8lColourTransform = 1,
    kZVp8lSubtractGreen = 2,
    kZVp8lColourIndexing = 3,
};

struct ZVp8lTransform {
    int32_t type;
    int32_t sizeBits; // block size 1 << sizeBits; colour indexing: log2 pixels per byte
    int32_t width;    // image width when the transform was read
    int32_t blockColumns;
    int32_t blockRows;
    int32_t paletteSize;
    uint32_t* data; // owned: sub-image or palette
};

// One pixel's prediction by mode 0..15 from its neighbours.
uint32_t ZVp8lPredict(int32_t mode, uint32_t left, uint32_t top, uint32_t topLeft,
                      uint32_t topRight);

// Undoes `t` in place on `count` rows from picture row `y`: row r at
// rows + r * stride, t.width pixels (colour indexing reads the packed
// pixels from the start of the row and writes t.width). `above` is the
// predictor's output of row y - 1, unused on row 0; the caller keeps the
// last row's for the next batch.
void ZVp8lInverseRows(const ZVp8lTransform& t, int32_t y, int32_t count, uint32_t* rows,
                      int32_t stride, const uint32_t* above);
// The predictor's part of that on one row of t.width pixels.
void ZVp8lPredictRow(const ZVp8lTransform& t, int32_t y, uint32_t* row, const uint32_t* above);
