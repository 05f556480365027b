// One row of 8-bit full-range YCbCr to RGBA with the 14-bit matrix factors
// (Cr to R, Cb to G, Cr to G, Cb to B): R = Y + kr (Cr - 128) and so on,
// rounded half away from zero and clamped; alpha 255. Samples above 255
// count as 255. The vector path gives the plain path's bytes.
#pragma once

#include <cstdint>

struct ZAv1RgbaFactors {
    int16_t kr, gb, gr, bb;
};

void ZAv1RgbaRowFull8(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                      ZAv1RgbaFactors f, uint8_t* out);
void ZAv1RgbaRowFull8Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                           ZAv1RgbaFactors f, uint8_t* out);
#if defined(__SSE2__)
// The vector paths: whole groups of 8 (SSE2) or 16 (AVX2, only where the
// processor has it) pixels; they return how many pixels they wrote.
int32_t ZAv1RgbaRowFull8Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                             int32_t width, ZAv1RgbaFactors f, uint8_t* out);
int32_t ZAv1RgbaRowFull8Avx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                             int32_t width, ZAv1RgbaFactors f, uint8_t* out);
#endif
