// CRC-32 by folding 128-bit lanes: four lanes side by side while 64 bytes
// remain, then one. Long inputs go in mixed steps: the lanes fold 512 bytes
// while a table chain, which runs on the integer ports the multiplies leave
// idle, takes the next 32. The kernel is compiled twice: in the legacy
// encoding, and in the VEX one, whose three-operand forms need no register
// copies.
#include "ZCrc32Kernels.h"
#include "ZCrc32Lanes.h"
#include "ZCrc32Tables.h"

using namespace ZCrc32Lanes;

#define Z_CLMUL __attribute__((target("pclmul,sse4.1")))
#define Z_CLMUL_AVX2 __attribute__((target("avx2,pclmul")))
#define Z_INLINE inline __attribute__((always_inline))

namespace {

constexpr FoldPair kBy512 = Fold(512), kBy384 = Fold(384), kBy256 = Fold(256);
// Lanes carried to 64 bits past the end, as Shorten leaves the last one.
constexpr FoldPair kLast448 = Fold(448), kLast320 = Fold(320), kLast192 = Fold(192);

// A mixed step: 512 bytes for the lanes, then 32 for the table chain.
constexpr size_t kLaneBytes = 512, kChainBytes = 32, kStep = kLaneBytes + kChainBytes;
// The lanes jump the chain's bytes as zeros.
constexpr FoldPair kOverChain = Fold((64 + kChainBytes) * 8);
// From here at least one mixed step runs after the first 64 bytes.
constexpr size_t kMixedMin = 64 + kStep;
// One table step beside each 64 bytes of the lanes but the last, so the
// chain is done before the lanes need it.
static_assert(kChainBytes % 8 == 0 && kChainBytes / 8 <= kLaneBytes / 64 - 1);

struct Lanes {
    __m128i x0, x1, x2, x3;
};

// Each lane carried forward by k, plus the next 64 bytes.
Z_CLMUL Z_INLINE void Advance(Lanes& l, __m128i k, const uint8_t* p) {
    l.x0 = _mm_xor_si128(Carry(l.x0, k), Load(p));
    l.x1 = _mm_xor_si128(Carry(l.x1, k), Load(p + 16));
    l.x2 = _mm_xor_si128(Carry(l.x2, k), Load(p + 32));
    l.x3 = _mm_xor_si128(Carry(l.x3, k), Load(p + 48));
}

// The same with the register c added to the first four bytes.
Z_CLMUL Z_INLINE void AdvanceAdding(Lanes& l, __m128i k, const uint8_t* p, uint32_t c) {
    l.x0 = _mm_xor_si128(Carry(l.x0, k), _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(c))));
    l.x1 = _mm_xor_si128(Carry(l.x1, k), Load(p + 16));
    l.x2 = _mm_xor_si128(Carry(l.x2, k), Load(p + 32));
    l.x3 = _mm_xor_si128(Carry(l.x3, k), Load(p + 48));
}

// Whole mixed steps while they fit; p is the lanes' next load, 64 bytes into
// a step. The chain starts from zero on its own bytes; its register, added
// to the four bytes right after them, stands for them, which is where the
// lanes pick it up. Returns the new p.
Z_CLMUL Z_INLINE const uint8_t* MixedSteps(Lanes& l, const uint8_t* p, const uint8_t* end) {
    const __m128i by512 = Pair(kBy512), overChain = Pair(kOverChain);
    for (; size_t(end - p) >= kStep; p += kStep) {
        const uint8_t* chain = p + kLaneBytes - 64;
        uint32_t c = 0;
#pragma GCC unroll 8
        for (size_t i = 0; i < kLaneBytes / 64 - 1; i++) {
            if (i < kChainBytes / 8) c = ZCrc32Tables::Step8(c, chain + 8 * i);
            Advance(l, by512, p + 64 * i);
        }
        AdvanceAdding(l, overChain, p + kStep - 64, c);
    }
    return p;
}

// The lanes over the bytes from p to end, then the register. At the end
// each lane goes straight over the ones after it into the reduction's 96
// bits, which saves a multiply on the way.
Z_CLMUL Z_INLINE uint32_t FourLanes(Lanes l, const uint8_t* p, const uint8_t* end) {
    const __m128i by512 = Pair(kBy512);
    for (; end - p >= 64; p += 64)
        Advance(l, by512, p);
    if (p == end) {
        __m128i y =
            _mm_xor_si128(_mm_xor_si128(Carry(l.x0, Pair(kLast448)), Carry(l.x1, Pair(kLast320))),
                          _mm_xor_si128(Carry(l.x2, Pair(kLast192)), Shorten(l.x3)));
        return Barrett(y);
    }
    __m128i x = _mm_xor_si128(_mm_xor_si128(Carry(l.x0, Pair(kBy384)), Carry(l.x1, Pair(kBy256))),
                              _mm_xor_si128(Carry(l.x2, Pair(kBy128)), l.x3));
    return Finish(x, p, end);
}

Z_CLMUL Z_INLINE Lanes FirstLanes(uint32_t crc, const uint8_t* p) {
    return {_mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(~crc))), Load(p + 16), Load(p + 32),
            Load(p + 48)};
}

// Inputs below kMixedMin bytes.
Z_CLMUL Z_INLINE uint32_t Short(uint32_t crc, const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    if (n < 64)
        return ~Finish(_mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(~crc))), p + 16, end);
    return ~FourLanes(FirstLanes(crc, p), p + 64, end);
}

// The rest, kept out of line so that short inputs save no registers.
Z_CLMUL Z_INLINE uint32_t Long(uint32_t crc, const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    Lanes l = FirstLanes(crc, p);
    p = MixedSteps(l, p + 64, end);
    return ~FourLanes(l, p, end);
}

__attribute__((noinline)) Z_CLMUL uint32_t LongLegacy(uint32_t crc, const uint8_t* p, size_t n) {
    return Long(crc, p, n);
}

__attribute__((noinline)) Z_CLMUL_AVX2 uint32_t LongVex(uint32_t crc, const uint8_t* p, size_t n) {
    return Long(crc, p, n);
}

} // namespace

__attribute__((aligned(64))) Z_CLMUL uint32_t ZCrc32ClmulUpdate(uint32_t crc, const uint8_t* p,
                                                                size_t n) {
    if (n >= kMixedMin) return LongLegacy(crc, p, n);
    return Short(crc, p, n);
}

__attribute__((aligned(64))) Z_CLMUL_AVX2 uint32_t ZCrc32ClmulAvx2Update(uint32_t crc,
                                                                         const uint8_t* p,
                                                                         size_t n) {
    if (n >= kMixedMin) return LongVex(crc, p, n);
    return Short(crc, p, n);
}
