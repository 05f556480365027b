#pragma once

#include <cstdint>

constexpr int64_t kZIccMinBytes = 128;
constexpr int64_t kZIccMaxBytes = 16777216;

// The pixel count of a picture the finders act on, or 0.
inline int64_t ZColorPixelCount(const uint8_t* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return 0;
    int64_t n = int64_t(width) * height;
    return n > 0x7fffffff ? 0 : n;
}
