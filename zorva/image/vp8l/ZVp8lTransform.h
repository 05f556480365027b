// The four transforms of the lossless bitstream and their inverses.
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

uint32_t ZVp8lPredict(int32_t mode, uint32_t left, uint32_t top, uint32_t topLeft,
                      uint32_t topRight);
uint32_t ZVp8lSelect(uint32_t top, uint32_t left, uint32_t topLeft);
uint32_t ZVp8lClampAddSubtractFull(uint32_t a, uint32_t b, uint32_t c);

// Undoes one transform over `height` rows. Colour indexing writes a new
// full-width array into *pixels (freeing the packed one); false when that
// allocation fails.
bool ZVp8lInverseTransform(const ZVp8lTransform& t, int32_t height, uint32_t** pixels);
