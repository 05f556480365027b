// CRC-32 by folding: the message is kept as four 128-bit lanes, and each
// lane is carried forward over the data that follows it with two carry-less
// multiplies by x^n mod P, which leaves the remainder mod P unchanged. The
// last lane is then 16 bytes with the same CRC as everything before, which
// the table path finishes.
#include "ZCrc32Kernels.h"

#include <immintrin.h>

namespace {

// x^n mod P in the reflected form the multiplies expect (degree d at bit 32 - d).
constexpr uint64_t FoldConstant(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; i++)
        r = (r << 1) ^ ((r & 0x80000000u) ? 0x04C11DB7u : 0);
    uint64_t reflected = 0;
    for (int d = 0; d < 32; d++)
        reflected |= uint64_t((r >> d) & 1) << (32 - d);
    return reflected;
}

// Carrying a lane forward by `bits`: its high-degree half (low quadword)
// needs x^(bits + 64), its low-degree half x^bits; the multiply itself adds x^32.
struct FoldPair {
    uint64_t lo, hi;
};
constexpr FoldPair Fold(uint32_t bits) {
    return {FoldConstant(bits + 32), FoldConstant(bits - 32)};
}

constexpr FoldPair kBy512 = Fold(512);
constexpr FoldPair kBy128 = Fold(128);

__attribute__((target("pclmul,sse2"))) inline __m128i Carry(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__attribute__((target("sse2"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace

__attribute__((target("pclmul,sse2"))) uint32_t ZCrc32Fold(uint32_t state, const uint8_t* p,
                                                           size_t n) {
    const __m128i by512 = _mm_set_epi64x(int64_t(kBy512.hi), int64_t(kBy512.lo));
    const __m128i by128 = _mm_set_epi64x(int64_t(kBy128.hi), int64_t(kBy128.lo));
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(state)));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x0 = _mm_xor_si128(Carry(x0, by512), Load(p));
        x1 = _mm_xor_si128(Carry(x1, by512), Load(p + 16));
        x2 = _mm_xor_si128(Carry(x2, by512), Load(p + 32));
        x3 = _mm_xor_si128(Carry(x3, by512), Load(p + 48));
    }
    x1 = _mm_xor_si128(Carry(x0, by128), x1);
    x2 = _mm_xor_si128(Carry(x1, by128), x2);
    x3 = _mm_xor_si128(Carry(x2, by128), x3);
    for (; n >= 16; n -= 16, p += 16)
        x3 = _mm_xor_si128(Carry(x3, by128), Load(p));
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x3);
    return ZCrc32Slice8(0, last, 16);
}
