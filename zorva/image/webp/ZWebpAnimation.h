// Animated WebP: the "ANIM" and "ANMF" walk, one frame's decode, and the
// first frame composed on its canvas.
#pragma once

#include "ZBytes.h"

#include <cstdint>

struct ZWebpAnimInfo {
    int32_t canvasWidth = 0; // 0 without a usable "VP8X"
    int32_t canvasHeight = 0;
    uint32_t background = 0; // "ANIM" bytes little-endian: blue in bits 0-7, alpha in 24-31
    uint16_t loopCount = 0;
    int32_t frameCount = 0;
};

struct ZWebpFrameInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t duration = 0;
    uint8_t blend = 0;       // 1 alpha-blend onto the canvas, 0 overwrite
    uint8_t dispose = 0;     // 1 dispose to background
    uint8_t hasAlpha = 0;    // an "ALPH" sub-chunk was seen
    uint8_t imageKind = 0;   // 0 none, 1 "VP8 ", 2 "VP8L"
    int32_t imageOffset = 0; // offsets from the start of the file
    int32_t imageSize = 0;
    int32_t alphaOffset = 0;
    int32_t alphaSize = 0;
};

// Fills `frames` for the first min(capacity, 65536) frames; the frame count
// covers all of them. Fails without an "ANIM" chunk.
bool ZWebpReadAnimation(const uint8_t* data, int32_t length, ZWebpAnimInfo* info,
                        ZWebpFrameInfo* frames, int32_t capacity);
// The frame's own pixels at their decoded size; a failure with alpha leaves
// `pixels` empty.
bool ZWebpDecodeFrame(const uint8_t* data, int32_t length, const ZWebpFrameInfo& frame,
                      ZBytes* pixels, int32_t* width, int32_t* height);
// Frame 0 placed on the canvas over the background colour.
bool ZWebpDecodeFirstFrame(const uint8_t* data, int32_t length, ZBytes* pixels, int32_t* width,
                           int32_t* height);
// One source pixel alpha-blended over a canvas pixel, both R, G, B, A.
void ZWebpBlendPixel(const uint8_t* src, uint8_t* dst);
