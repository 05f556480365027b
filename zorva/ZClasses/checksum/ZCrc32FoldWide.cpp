// CRC-32 by folding 512-bit registers of four 128-bit lanes each: four
// registers side by side while 256 bytes remain, then one; its lanes are
// then gathered into one and finished as the 128-bit path does.
// GCC 12's 512-bit intrinsics start from deliberately undefined registers,
// which its own uninitialised-use warnings flag once inlined here.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ZCrc32Kernels.h"
#include "ZCrc32Lanes.h"

using namespace ZCrc32Lanes;

#define Z_WIDE __attribute__((target("avx512f,avx512vl,avx2,vpclmulqdq,pclmul,sse4.1")))

namespace {

constexpr FoldPair kBy2048 = Fold(2048), kBy1536 = Fold(1536), kBy1024 = Fold(1024),
                   kBy512 = Fold(512), kBy384 = Fold(384), kBy256 = Fold(256);

Z_WIDE inline __m512i Wide(FoldPair k) {
    return _mm512_broadcast_i32x4(Pair(k));
}

Z_WIDE inline __m512i LoadWide(const uint8_t* p) {
    return _mm512_loadu_si512(p);
}

// Each lane of a carried forward by k, plus b.
Z_WIDE inline __m512i CarryAdd(__m512i a, __m512i k, __m512i b) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00),
                                     _mm512_clmulepi64_epi128(a, k, 0x11), b, 0x96);
}

// One lane of the same remainder: lane i goes over the 3 - i after it.
Z_WIDE inline __m128i Gather(__m512i z) {
    const __m512i k =
        _mm512_set_epi64(0, 0, int64_t(kBy128.hi), int64_t(kBy128.lo), int64_t(kBy256.hi),
                         int64_t(kBy256.lo), int64_t(kBy384.hi), int64_t(kBy384.lo));
    __m512i t = _mm512_xor_si512(_mm512_clmulepi64_epi128(z, k, 0x00),
                                 _mm512_clmulepi64_epi128(z, k, 0x11));
    t = _mm512_mask_mov_epi64(t, 0xC0, z);
    __m256i h = _mm256_xor_si256(_mm512_castsi512_si256(t), _mm512_extracti64x4_epi64(t, 1));
    return _mm_xor_si128(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
}

} // namespace

Z_WIDE uint32_t ZCrc32ClmulWide(uint32_t state, const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    __m512i z =
        _mm512_xor_si512(LoadWide(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int32_t(state))));
    if (n >= 256) {
        const __m512i by2048 = Wide(kBy2048);
        __m512i z1 = LoadWide(p + 64), z2 = LoadWide(p + 128), z3 = LoadWide(p + 192);
        for (p += 256; end - p >= 256; p += 256) {
            z = CarryAdd(z, by2048, LoadWide(p));
            z1 = CarryAdd(z1, by2048, LoadWide(p + 64));
            z2 = CarryAdd(z2, by2048, LoadWide(p + 128));
            z3 = CarryAdd(z3, by2048, LoadWide(p + 192));
        }
        z = CarryAdd(z, Wide(kBy1536), CarryAdd(z1, Wide(kBy1024), CarryAdd(z2, Wide(kBy512), z3)));
    } else {
        p += 64;
    }
    const __m512i by512 = Wide(kBy512);
    for (; end - p >= 64; p += 64)
        z = CarryAdd(z, by512, LoadWide(p));
    return Finish(Gather(z), p, end);
}
