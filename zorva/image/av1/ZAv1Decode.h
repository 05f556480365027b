// The AV1 decoder of still pictures: key and intra-only frames, no
// reference frames. ZAv1Decode takes the AV1 payload of one AVIF item (with
// the configuration OBUs of its "av1C" property) and hands back the first
// shown frame as up to three planes of 16-bit samples at every bit depth.
#pragma once

#include "ZBytes.h"

#include <cstdint>

struct ZAv1Image {
    int32_t width = 0;  // UpscaledWidth of the output frame
    int32_t height = 0; // FrameHeight
    int32_t renderWidth = 0, renderHeight = 0;
    uint8_t bitDepth = 8; // 8, 10 or 12
    uint8_t monochrome = 0;
    uint8_t subsamplingX = 0, subsamplingY = 0; // 0 for monochrome
    uint8_t chromaSamplePosition = 0;
    uint8_t colorPrimaries = 2, transferCharacteristics = 2, matrixCoefficients = 2;
    uint8_t colorRange = 0;
    // Luma: width x height; chroma: halved and rounded up where subsampled.
    int32_t planeWidth[3] = {}, planeHeight[3] = {}, planeStride[3] = {}; // in samples
    ZBytes planes[3]; // 16-bit samples, row-major; only the coded planes
};

// Frame size limit in pixels (UpscaledWidth x FrameHeight); a value of zero
// or less stands for 2^28. Nothing in the system changes it.
extern int64_t ZAv1MaxPixels;

// Decodes `payload` (a sequence of OBUs). `config` holds the configuration
// OBUs of the item's "av1C" property, parsed first (may be null). True with
// the first shown frame in `image`; false, with no message and an empty
// image, on any refusal.
bool ZAv1Decode(const uint8_t* payload, int64_t length, ZAv1Image* image, const uint8_t* config,
                int64_t configLength);
