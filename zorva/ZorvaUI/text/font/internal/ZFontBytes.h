// Big-endian reads of font data. Callers check the bounds first.
#pragma once

#include <cstdint>

inline uint16_t ZFontU16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline int16_t ZFontS16(const uint8_t* p) {
    return int16_t(ZFontU16(p));
}
inline uint32_t ZFontU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// True when [at, at + need) lies inside a region of `length` bytes.
inline bool ZFontFits(uint64_t at, uint64_t need, uint64_t length) {
    return at <= length && need <= length - at;
}
