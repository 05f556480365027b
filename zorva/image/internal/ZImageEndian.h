// Unaligned big- and little-endian reads and writes of file fields.
#pragma once

#include <cstdint>

inline uint16_t ZImageBe16(const uint8_t* p) {
    // p[0] is promoted to int before the shift, so the bytes 0x12 0x34 give 0x1200 | 0x34 = 0x1234
    // with nothing lost.
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t ZImageBe32(const uint8_t* p) {
    // The top byte is widened to unsigned first, because 0x80 << 24 does not fit a signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t ZImageBe64(const uint8_t* p) {
    return uint64_t(ZImageBe32(p)) << 32 | ZImageBe32(p + 4);
}
inline uint16_t ZImageLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t ZImageLe24(const uint8_t* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
inline uint32_t ZImageLe32(const uint8_t* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void ZImagePutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void ZImagePutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ZImagePutLe32(uint8_t* p, uint32_t v) {
    // Each call keeps only the low 16 bits it is given: 0x11223344 is stored as 44 33, then 22 11.
    ZImagePutLe16(p, v);
    ZImagePutLe16(p + 2, v >> 16);
}
