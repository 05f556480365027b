// The CDEF work on one block, in a plain form and vector forms chosen once
// for the processor.
#pragma once

#include <cstdint>

// One block of w x h samples (8x8, or 4 wide or high in subsampled chroma).
// Taps read `cur` and results go to `out`, both at the block's first
// sample; taps count only within `top` rows above, `bottom` rows below,
// `left` columns before and `right` columns after the block. When `padded`,
// `cur` is a copy whose taps outside the frame hold kZAv1CdefNoSample (and
// out has its own stride).
struct ZAv1CdefArea {
    const uint16_t* cur;
    uint16_t* out;
    int32_t stride, outStride;
    int w, h, bitDepth;
    int priStr, secStr, damping, dir;
    int top, bottom, left, right;
    bool padded;
};

// Far enough from every sample that no strength reaches it.
constexpr uint16_t kZAv1CdefNoSample = 0x7FFF;
// Room for a padded copy of the largest block.
constexpr int kZAv1CdefPadStride = 16;
using ZAv1CdefPadBuffer = uint16_t[12 * kZAv1CdefPadStride];
// A copy of the block and two samples around it in `buffer`, taps outside
// the frame marked; false (nothing copied) when the block itself reaches
// past the frame's cells, which only the plain filter handles.
bool ZAv1CdefPad(const ZAv1CdefArea& area, ZAv1CdefPadBuffer buffer, ZAv1CdefArea* padded);

// The direction (0..7) of the 8x8 block at p and its variance.
using ZAv1CdefDirectionFn = void (*)(const uint16_t* p, int32_t stride, int bitDepth, int* dir,
                                     int32_t* var);
// The filter of a block whose taps all lie within 2 samples of it, which
// the vector forms need.
using ZAv1CdefFilterFn = void (*)(const ZAv1CdefArea& area);

// The direction and variance from the sums of the block's samples along
// each direction's lines (partial[d][k], line k of direction d).
void ZAv1CdefPickDirection(const int32_t partial[8][15], int* dir, int32_t* var);
void ZAv1CdefDirectionPlain(const uint16_t* p, int32_t stride, int bitDepth, int* dir,
                            int32_t* var);
void ZAv1CdefFilterPlain(const ZAv1CdefArea& area);
#if defined(__x86_64__)
void ZAv1CdefDirectionSse2(const uint16_t* p, int32_t stride, int bitDepth, int* dir, int32_t* var);
void ZAv1CdefFilterSse2(const ZAv1CdefArea& area);
void ZAv1CdefFilterAvx2(const ZAv1CdefArea& area);
#endif

struct ZAv1CdefKernels {
    ZAv1CdefDirectionFn direction;
    ZAv1CdefFilterFn filter;
};
const ZAv1CdefKernels& ZAv1ChooseCdefKernels();
