// The in-loop stages after deblocking: CDEF into the filtered planes,
// super-resolution in place, and loop restoration of the filtered planes.
#pragma once

#include <cstdint>

struct ZAv1DecoderState;

// Every 8x8 luma block and its chroma copied from the current into the
// filtered planes, then deringed unless its 64x64 area has no CDEF index or
// all four of its cells are skipped.
void ZAv1Cdef(ZAv1DecoderState* s);
// The direction (0..7) of the 8x8 luma block at cell (row, col) and its
// variance.
void ZAv1CdefDirection(const ZAv1DecoderState* s, int32_t row, int32_t col, int* yDir,
                       int32_t* var);
// One 8x8 (plane-sized) block at cell (row, col): taps read the current
// plane, the result goes to the filtered plane.
void ZAv1CdefFilter(ZAv1DecoderState* s, int plane, int32_t row, int32_t col, int priStr,
                    int secStr, int damping, int dir);
// Horizontal upscaling of one plane's rows in place; false when memory fails.
bool ZAv1SuperresUpscale(ZAv1DecoderState* s, int plane, uint16_t* samples);
// Wiener or self-guided restoration of every unit; false when memory fails.
bool ZAv1LoopRestoration(ZAv1DecoderState* s);

// One restoration piece: the source samples (get_source_sample already
// applied) span rows -3..h+2 and columns -3..w+2 of the piece, at src[(i + 3)
// * srcStride + j + 3], and may be read up to 8 columns further; out points
// at the piece's first output sample. Pieces are at most 64 x 64.
struct ZAv1LrPiece {
    const uint16_t* src;
    int32_t srcStride;
    int w, h, bitDepth;
    uint16_t* out;
    int32_t outStride;
};
// The seven taps of unit DC gain from the three coded ones.
void ZAv1WienerTaps(const int8_t coded[3], int32_t taps[7]);
void ZAv1WienerFilter(const ZAv1LrPiece& piece, const int8_t coeffs[6]);
void ZAv1WienerFilterPlain(const ZAv1LrPiece& piece, const int8_t coeffs[6]);
#if defined(__x86_64__)
void ZAv1WienerFilterSse2(const ZAv1LrPiece& piece, const int8_t coeffs[6]);
#endif
void ZAv1SelfGuidedFilter(const ZAv1LrPiece& piece, int set, const int8_t xqd[2]);
// One pass of the box filter: F for the piece's w x h samples (row stride w).
void ZAv1BoxFilter(const ZAv1LrPiece& piece, int set, int pass, int32_t* F);
