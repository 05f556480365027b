// The building blocks of VP8 reconstruction: inverse transforms, intra
// prediction and the loop-filter edge functions. Planes are 8-bit with
// their own row stride.
#pragma once

#include <cstdint>

enum ZVp8LumaMode : uint8_t { kZVp8Dc = 0, kZVp8V = 1, kZVp8H = 2, kZVp8Tm = 3, kZVp8BPred = 4 };
// Sub-block modes in RFC 6386's order (B_DC_PRED is 0).
enum ZVp8SubblockMode : uint8_t {
    kZVp8BDc = 0,
    kZVp8BTm,
    kZVp8BVe,
    kZVp8BHe,
    kZVp8BLd,
    kZVp8BRd,
    kZVp8BVr,
    kZVp8BVl,
    kZVp8BHd,
    kZVp8BHu,
};

// The 16 DC values of the luma blocks, in raster order, from the Y2 block.
void ZVp8InverseWht(const int16_t in[16], int16_t dc[16]);
// The 4x4 residual of one block.
void ZVp8InverseDct(const int16_t in[16], int16_t residual[16]);
// The residuals of two side-by-side blocks, `in` and `in + 16`, as four
// rows of 8: the first block's row in 0-3, the second's in 4-7. The same
// values as ZVp8InverseDct; false, with nothing written, when a coefficient
// is beyond +-2048, where only the scalar transform is exact.
bool ZVp8InverseDctPair(const int16_t in[32], int16_t residual[4][8]);
// ZVp8InverseDctPair's residuals added to the 8 x 4 pixels at `dst`,
// clamped; false, with nothing changed, where it gives false.
bool ZVp8AddInverseDctPair(const int16_t in[32], uint8_t* dst, int32_t stride);
// Two DC-only blocks side by side: (dc + 4) >> 3 added to each 4 x 4 half.
void ZVp8AddDcPair(int32_t first, int32_t second, uint8_t* dst, int32_t stride);
// Adds four rows of `width` (4 or 8) residuals, `residualStride` apart, to
// the pixels at `dst`, clamped.
void ZVp8AddResidual(const int16_t* residual, int32_t residualStride, int32_t width, uint8_t* dst,
                     int32_t stride);

// A whole-block prediction (size 16 luma, 8 chroma) of the block at
// pixel (x, y), written in place; outside the plane the row above counts
// as 127 and the column to the left as 129.
void ZVp8PredictBlock(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t size,
                      int32_t mode);
// The prediction of luma sub-block (subCol, subRow) of macroblock
// (mbCol, mbRow), from the pixels reconstructed before it, written in place.
void ZVp8PredictSubblock(uint8_t* plane, int32_t stride, int32_t mbCol, int32_t mbRow,
                         int32_t mbCols, int32_t subCol, int32_t subRow, int32_t mode);

// Edge functions: `p` is the first pixel after the edge, `step` the
// distance between pixels across it.
void ZVp8FilterSimple(uint8_t* p, int32_t step, int32_t edgeLimit);
// Whether the normal filters act on the eight pixels p3..q3 across an edge.
bool ZVp8FilterMask(const uint8_t px[8], int32_t edgeLimit, int32_t interiorLimit);
void ZVp8FilterMbEdge(uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit,
                      int32_t hevThreshold);
