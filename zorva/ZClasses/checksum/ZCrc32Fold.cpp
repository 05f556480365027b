// CRC-32 by folding 128-bit lanes: four lanes side by side while 64 bytes
// remain, then one. Long inputs go in mixed steps: the lanes fold 512 bytes
// while a table chain, which runs on the integer ports the multiplies leave
// idle, takes the next 32.
#include "ZCrc32Kernels.h"
#include "ZCrc32Lanes.h"
#include "ZCrc32Tables.h"

using namespace ZCrc32Lanes;

#define Z_CLMUL __attribute__((target("pclmul,sse4.1")))

namespace {

constexpr FoldPair kBy512 = Fold(512), kBy384 = Fold(384), kBy256 = Fold(256);

// A mixed step: 512 bytes for the lanes, then 32 for the table chain.
constexpr size_t kLaneBytes = 512, kChainBytes = 32, kStep = kLaneBytes + kChainBytes;
// The lanes jump the chain's bytes as zeros.
constexpr FoldPair kOverChain = Fold((64 + kChainBytes) * 8);
// From here at least one mixed step runs after the first 64 bytes.
constexpr size_t kMixedMin = 64 + kStep;

struct Lanes {
    __m128i x0, x1, x2, x3;
};

// Each lane carried forward by k, plus the next 64 bytes.
Z_CLMUL inline void Advance(Lanes& l, __m128i k, const uint8_t* p) {
    l.x0 = _mm_xor_si128(Carry(l.x0, k), Load(p));
    l.x1 = _mm_xor_si128(Carry(l.x1, k), Load(p + 16));
    l.x2 = _mm_xor_si128(Carry(l.x2, k), Load(p + 32));
    l.x3 = _mm_xor_si128(Carry(l.x3, k), Load(p + 48));
}

// The same with the register c added to the first four bytes.
Z_CLMUL inline void AdvanceAdding(Lanes& l, __m128i k, const uint8_t* p, uint32_t c) {
    l.x0 = _mm_xor_si128(Carry(l.x0, k), _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(c))));
    l.x1 = _mm_xor_si128(Carry(l.x1, k), Load(p + 16));
    l.x2 = _mm_xor_si128(Carry(l.x2, k), Load(p + 32));
    l.x3 = _mm_xor_si128(Carry(l.x3, k), Load(p + 48));
}

// Whole mixed steps while they fit; p is the lanes' next load, 64 bytes into
// a step. The chain starts from zero on its own bytes; its register, added
// to the four bytes right after them, stands for them, which is where the
// lanes pick it up. Returns the new p.
Z_CLMUL inline const uint8_t* MixedSteps(Lanes& l, const uint8_t* p, const uint8_t* end) {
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

} // namespace

__attribute__((aligned(64))) Z_CLMUL uint32_t ZCrc32ClmulUpdate(uint32_t crc, const uint8_t* p,
                                                                size_t n) {
    const uint8_t* end = p + n;
    __m128i x = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(~crc)));
    if (n < 64) return ~Finish(x, p + 16, end);
    Lanes l = {x, Load(p + 16), Load(p + 32), Load(p + 48)};
    p += 64;
    if (n >= kMixedMin) p = MixedSteps(l, p, end);
    const __m128i by512 = Pair(kBy512);
    for (; end - p >= 64; p += 64)
        Advance(l, by512, p);
    // Each lane goes straight over the ones after it.
    x = _mm_xor_si128(_mm_xor_si128(Carry(l.x0, Pair(kBy384)), Carry(l.x1, Pair(kBy256))),
                      _mm_xor_si128(Carry(l.x2, Pair(kBy128)), l.x3));
    return ~Finish(x, p, end);
}
