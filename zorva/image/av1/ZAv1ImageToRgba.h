// Conversion of a decoded AV1 picture to 8-bit RGBA: chroma upsampled at
// its sample position, then the matrix (identity, BT.709, BT.2020, else
// BT.601) in 14-bit fixed point at full or limited range; alpha 255.
#pragma once

#include "ZAv1Decode.h"
#include "ZBytes.h"

// matrix: an H.273 matrix_coefficients value, or negative for the image's
// own; range: negative for the image's, else non-zero means full range.
// False for sizes out of range (1..65536 a side, ZAv1MaxPixels in all),
// planes that do not cover the picture, a bit depth other than 8, 10 or
// 12, or failed memory; the output may then be empty or partly written.
bool ZAv1ImageToRgba(const ZAv1Image& image, ZBytes* rgba, int32_t matrix, int32_t range);

// The chroma value at luma position (x, y) from a plane of chromaWidth x
// chromaHeight samples (row stride `stride`), blended in quarter weights
// for the subsampling and chroma_sample_position (0 unknown, 1 vertical,
// 2 co-located); positions are clamped to the plane.
int32_t ZAv1SampleChroma(const uint16_t* chroma, int32_t chromaWidth, int32_t chromaHeight,
                         int32_t stride, int32_t x, int32_t y, int32_t lumaWidth,
                         int32_t lumaHeight, int subX, int subY, int chromaSamplePosition);
