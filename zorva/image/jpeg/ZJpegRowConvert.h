// Y, Cb, Cr samples to RGBA, one row at a time, with 6-bit constants in
// 16-bit lanes: R = Y + ((90 Cr' + 32) >> 6), G = Y - ((22 Cb' + 46 Cr' + 32)
// >> 6), B = Y + ((113 Cb' + 32) >> 6) with Cb' = Cb - 128, Cr' = Cr - 128,
// each saturated to 0..255, A = 255. Sixteen pixels per SSE2 step (eight
// without halving), the rest by the same formula. The table converter
// (ZJpegYCbCrToRgb) rounds with 16-bit constants, so the two may differ by
// one level.
#pragma once

#include <cstdint>

// width pixels; with chromaHalved pixel x takes chroma sample x / 2.
void ZJpegYCbCrRowToRgba(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba,
                         int32_t width, bool chromaHalved);
// Two picture rows over the same chroma rows (chroma halved vertically):
// the bytes of two ZJpegYCbCrRowToRgba calls, the chroma terms worked out
// once for both.
void ZJpegYCbCrRowPairToRgba(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                             const uint8_t* cr, uint8_t* rgba0, uint8_t* rgba1, int32_t width,
                             bool chromaHalved);
