#include "ZAdler32Kernels.h"
#include "ZChecksum.h"
#include "ZSysCpu.h"

namespace {

constexpr uint32_t kBase = 65521;
// The longest run before the sums could overflow 32 bits.
constexpr size_t kRun = 5552;

} // namespace

uint32_t ZAdler32Plain(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xffff, b = adler >> 16;
    if (n < 16) {
        for (; n > 0; n--) {
            a += *p++;
            b += a;
        }
        if (a >= kBase) a -= kBase;
        return (b % kBase) << 16 | a;
    }
    while (n > 0) {
        size_t run = n < kRun ? n : kRun;
        n -= run;
        // Per 16 bytes: b gains 16 × a plus each byte weighted by how many
        // sums it enters; independent sums keep the step free of a chain.
        for (; run >= 16; run -= 16, p += 16) {
            uint32_t sum = 0, weighted = 0;
            for (uint32_t i = 0; i < 16; i++) {
                sum += p[i];
                weighted += (16 - i) * p[i];
            }
            b += 16 * a + weighted;
            a += sum;
        }
        for (; run > 0; run--) {
            a += *p++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

uint32_t ZAdler32(const void* data, int32_t length, uint32_t adler) {
    if (!data || length <= 0) return adler;
    auto p = static_cast<const uint8_t*>(data);
    size_t n = size_t(length);
    if (n >= 2 * kZAdler32VectorStep) {
        size_t whole = n & ~(kZAdler32VectorStep - 1);
        if (ZSysCpuHasX86Feature(kZSysX86Avx2))
            adler = ZAdler32Avx2(adler, p, n);
        else if (ZSysCpuHasX86Feature(kZSysX86Ssse3))
            adler = ZAdler32Ssse3(adler, p, n);
        else
            whole = 0;
        p += whole;
        n -= whole;
    }
    return ZAdler32Plain(adler, p, n);
}
