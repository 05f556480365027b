// Big- and little-endian loads and stores for the hash code.
#pragma once

#include <cstdint>
#include <cstring>

// Copying with memcpy lets p have any alignment. The swap assumes a little-endian host: bytes 01
// 02 03 04 come out as 0x01020304.
inline uint32_t ZLoadBe32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline uint64_t ZLoadBe64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline void ZStoreBe32(uint8_t* p, uint32_t v) {
    v = __builtin_bswap32(v);
    memcpy(p, &v, 4);
}
inline void ZStoreBe64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    memcpy(p, &v, 8);
}
// No swap is needed, on the same little-endian assumption.
inline uint32_t ZLoadLe32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void ZStoreLe64(uint8_t* p, uint64_t v) {
    memcpy(p, &v, 8);
}
