// Limits of every RGBA result: at most 2^28 pixels and 1 GiB.
#pragma once

#include <cstdint>

constexpr int64_t kZImageMaxPixels = int64_t(1) << 28;
constexpr int64_t kZImageMaxRgbaBytes = int64_t(1) << 30;

// True when width x height RGBA pixels stay within both limits.
inline bool ZImageSizeAllowed(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return false;
    if (width > kZImageMaxPixels || height > kZImageMaxPixels) return false;
    int64_t pixels = width * height;
    return pixels <= kZImageMaxPixels && pixels * 4 <= kZImageMaxRgbaBytes;
}
