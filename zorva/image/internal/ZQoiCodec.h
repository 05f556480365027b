// What the QOI decoder and encoder share: operation tags and the index hash.
#pragma once

#include <cstdint>

enum : uint8_t {
    kZQoiOpIndex = 0x00,
    kZQoiOpDiff = 0x40,
    kZQoiOpLuma = 0x80,
    kZQoiOpRun = 0xC0,
    kZQoiOpRgb = 0xFE,
    kZQoiOpRgba = 0xFF,
};

constexpr int32_t kZQoiHeaderBytes = 14;
constexpr int32_t kZQoiEndBytes = 8;
constexpr uint8_t kZQoiEndMarker[kZQoiEndBytes] = {0, 0, 0, 0, 0, 0, 0, 1};

struct ZQoiPixel {
    uint8_t r, g, b, a;
    bool operator==(const ZQoiPixel&) const = default;
};

inline int32_t ZQoiHash(ZQoiPixel p) {
    return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64;
}
