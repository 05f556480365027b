// Small helpers shared by the lossless decoder's stages.
#pragma once

#include <cstdint>

// ARGB sum channel by channel, modulo 256.
inline uint32_t ZVp8lAddPixels(uint32_t a, uint32_t b) {
    uint32_t ag = (a & 0xff00ff00u) + (b & 0xff00ff00u);
    uint32_t rb = (a & 0x00ff00ffu) + (b & 0x00ff00ffu);
    return (ag & 0xff00ff00u) | (rb & 0x00ff00ffu);
}

// ceil(v / 2^bits) for sub-image sizes.
inline int32_t ZVp8lCeilShift(int32_t v, int32_t bits) {
    return int32_t((int64_t(v) + (int64_t(1) << bits) - 1) >> bits);
}
