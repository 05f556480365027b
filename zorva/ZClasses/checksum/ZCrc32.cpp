// Slicing by 8: eight tables fold eight bytes per step; table k gives the
// effect of a byte followed by k zero bytes. They serve inputs below 16 bytes
// and processors without carry-less multiplies; the folding path takes the rest.
#include "ZChecksum.h"
#include "ZCrc32Kernels.h"
#include "ZSysCpu.h"

#include <cstring>

namespace {

struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables MakeTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 8; k++) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xff];
        }
    }
    return tables;
}

constexpr CrcTables kTables = MakeTables();

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4); // little-endian host
    return v;
}

bool HasClmulPath() {
    return ZSysCpuHasX86Feature(kZSysX86Pclmul) && ZSysCpuHasX86Feature(kZSysX86Ssse3) &&
           ZSysCpuHasX86Feature(kZSysX86Sse41);
}

// Resolved once at start-up: three feature calls would cost as much as a
// 16-byte CRC. A call made before that takes the table path, which is always
// right.
bool gClmul = HasClmulPath();

} // namespace

uint32_t ZCrc32Slice8(uint32_t c, const uint8_t* p, size_t n) {
    const auto& t = kTables.t;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t one = Load32(p) ^ c, two = Load32(p + 4);
        c = t[7][one & 0xff] ^ t[6][(one >> 8) & 0xff] ^ t[5][(one >> 16) & 0xff] ^
            t[4][one >> 24] ^ t[3][two & 0xff] ^ t[2][(two >> 8) & 0xff] ^
            t[1][(two >> 16) & 0xff] ^ t[0][two >> 24];
    }
    if (n >= 4) {
        uint32_t one = Load32(p) ^ c;
        c = t[3][one & 0xff] ^ t[2][(one >> 8) & 0xff] ^ t[1][(one >> 16) & 0xff] ^ t[0][one >> 24];
        n -= 4;
        p += 4;
    }
    for (; n > 0; n--, p++)
        c = (c >> 8) ^ t[0][(c ^ *p) & 0xff];
    return c;
}

uint32_t ZCrc32Update(const void* data, int32_t length, uint32_t crc) {
    if (!data || length <= 0) return crc;
    auto p = static_cast<const uint8_t*>(data);
    size_t n = size_t(length);
    if (n >= kZCrc32ClmulMin && gClmul) return ~ZCrc32Clmul(~crc, p, n);
    return ~ZCrc32Slice8(~crc, p, n);
}
