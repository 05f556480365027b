// The merged (composite) picture of PSD (version 1) and PSB (version 2)
// documents: header checks and the decode of the image data section to
// RGBA. Layers, masks and resources are skipped by their lengths.
#pragma once

#include "ZBytes.h"

#include <cstdint>

enum ZPsdColourMode : uint16_t {
    kZPsdBitmap = 0,
    kZPsdGrey = 1,
    kZPsdIndexed = 2,
    kZPsdRgb = 3,
    kZPsdCmyk = 4,
    kZPsdMultichannel = 7,
    kZPsdDuotone = 8,
    kZPsdLab = 9,
};

struct ZPsdHeader {
    uint16_t version = 0; // 1 PSD, 2 PSB
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t colourMode = 0;
};

// 6 bytes to 1 GiB, "8BPS", version 1 or 2.
bool ZPsdSniff(const uint8_t* data, int64_t length);
// The 26-byte header with its values checked; out may be null.
bool ZPsdReadHeader(const uint8_t* data, int64_t length, ZPsdHeader* out);
// Grey, duotone, indexed, RGB and CMYK documents of 8 or 16 bits, raw or
// PackBits: width x height x 4 bytes R, G, B, A.
bool ZPsdDecodeRgba(const uint8_t* data, int64_t length, int32_t* width, int32_t* height,
                    ZBytes* pixels);
