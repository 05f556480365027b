// Slicing by 8 serves inputs below 16 bytes and processors without
// carry-less multiplies; the folding path takes the rest.
#include "ZChecksum.h"
#include "ZCrc32Kernels.h"
#include "ZCrc32Tables.h"
#include "ZSysCpu.h"

using namespace ZCrc32Tables;

namespace {

enum Path : uint8_t { kTable, kClmul, kClmulAvx2 };

Path Detect() {
    auto has = [](int32_t bit) { return ZSysCpuHasX86Feature(bit); };
    if (!has(kZSysX86Pclmul) || !has(kZSysX86Ssse3) || !has(kZSysX86Sse41)) return kTable;
    return has(kZSysX86Avx2) ? kClmulAvx2 : kClmul;
}

// Resolved once at start-up: the feature calls would cost as much as a
// 16-byte CRC. A call made before that reads kTable, which is always right.
Path gPath = Detect();

inline uint32_t Slice8(uint32_t c, const uint8_t* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8)
        c = Step8(c, p);
    if (n >= 4) {
        const auto& t = kTables.t;
        uint32_t one = Load32(p) ^ c;
        c = t[3][one & 0xff] ^ t[2][(one >> 8) & 0xff] ^ t[1][(one >> 16) & 0xff] ^ t[0][one >> 24];
        n -= 4;
        p += 4;
    }
    for (; n > 0; n--, p++)
        c = Step1(c, *p);
    return c;
}

} // namespace

uint32_t ZCrc32Slice8(uint32_t c, const uint8_t* p, size_t n) {
    return Slice8(c, p, n);
}

__attribute__((aligned(64))) uint32_t ZCrc32Update(const void* data, int32_t length, uint32_t crc) {
    auto p = static_cast<const uint8_t*>(data);
    if (length >= int32_t(kZCrc32ClmulMin) && p) {
        if (gPath == kClmulAvx2) return ZCrc32ClmulAvx2Update(crc, p, size_t(length));
        if (gPath == kClmul) return ZCrc32ClmulUpdate(crc, p, size_t(length));
    }
    if (!p || length <= 0) return crc;
    return ~Slice8(~crc, p, size_t(length));
}
