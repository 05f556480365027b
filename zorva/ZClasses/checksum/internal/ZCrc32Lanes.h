// Steps of the CRC-32 folding kernel. The message is kept as 128-bit
// lanes, and a lane is carried forward over the data that follows it with two
// carry-less multiplies by x^n mod P, which leaves the remainder mod P
// unchanged. A ragged end is folded in through one overlapping load of the
// last 16 bytes, and the last lane is reduced to the register by a Barrett step.
//
// Values are reflected as the CRC is: a 128-bit lane holds degree 127 at bit
// 0, and a 33-bit constant holds degree 32 at bit 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace ZCrc32Lanes {

constexpr uint64_t kPoly = 0x104C11DB7u;

constexpr uint64_t Reflect33(uint64_t v) {
    uint64_t r = 0;
    for (int d = 0; d <= 32; d++)
        r |= ((v >> d) & 1) << (32 - d);
    return r;
}

// x^n mod P.
constexpr uint64_t XPowMod(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; i++)
        r = (r << 1) ^ ((r & 0x80000000u) ? uint32_t(kPoly) : 0);
    return Reflect33(r);
}

// x^96 divided by P (degree 64) for Barrett's step, with degree 64 at bit 0.
// Any x^0 term is dropped: it only reaches the part of the product below the
// quotient.
constexpr uint64_t BarrettMu() {
    uint64_t q = 0, r = 0;
    for (int i = 96; i >= 0; i--) {
        r = (r << 1) | (i == 96 ? 1 : 0);
        if ((r >> 32) & 1) {
            r ^= kPoly;
            if (i > 0) q |= uint64_t(1) << (64 - i);
        }
    }
    return q;
}

// Carrying a lane forward by `bits`: its high-degree half (low quadword)
// needs x^(bits + 64), its low-degree half x^bits; the multiply itself adds x^32.
struct FoldPair {
    uint64_t lo, hi;
};
constexpr FoldPair Fold(uint32_t bits) {
    return {XPowMod(bits + 32), XPowMod(bits - 32)};
}

constexpr FoldPair kBy128 = Fold(128);
// Reduction: the low quadword times x^96; then Barrett's x^96 / P and P.
constexpr FoldPair kReduce = {XPowMod(96), BarrettMu()};
constexpr uint64_t kPolyReflected = Reflect33(kPoly);

// pshufb masks: from offset t the lane's first t bytes moved to its end;
// from offset 16 + t its other bytes moved to its start.
alignas(16) inline constexpr uint8_t kShift[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

__attribute__((target("sse2"))) inline __m128i Pair(FoldPair k) {
    return _mm_set_epi64x(int64_t(k.hi), int64_t(k.lo));
}

__attribute__((target("sse2"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Carry(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

// The lane followed by the t (1..15) bytes that end at `end`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldTail(__m128i lane, const uint8_t* end,
                                                                 size_t t) {
    __m128i toEnd = Load(kShift + t), toStart = Load(kShift + 16 + t);
    __m128i head = _mm_shuffle_epi8(lane, toEnd);
    __m128i rest = _mm_blendv_epi8(_mm_shuffle_epi8(lane, toStart), Load(end - 16), toStart);
    return _mm_xor_si128(Carry(head, Pair(kBy128)), rest);
}

// A lane carried 64 bits forward into 96 bits (the top 32 clear): the low
// quadword times x^96, the high one moved down. Any carried lane also lands
// in those 96 bits, so lanes carried to 64 bits past the end add in directly.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Shorten(__m128i lane) {
    const __m128i k = Pair(kReduce);
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_srli_si128(lane, 8));
}

// The register of 96 bits as Shorten leaves them: Barrett's step finds the
// quotient by P from their top 64.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t Barrett(__m128i y) {
    const __m128i k = Pair(kReduce), poly = _mm_cvtsi64_si128(int64_t(kPolyReflected));
    __m128i q = _mm_clmulepi64_si128(y, k, 0x10);
    __m128i r = _mm_xor_si128(y, _mm_clmulepi64_si128(q, poly, 0x00));
    return uint32_t(_mm_extract_epi32(r, 2));
}

// The register of a lane.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t Reduce(__m128i lane) {
    return Barrett(Shorten(lane));
}

// The register of a lane followed by the bytes from p to end.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t Finish(__m128i x, const uint8_t* p,
                                                                const uint8_t* end) {
    const __m128i by128 = Pair(kBy128);
    for (; end - p >= 16; p += 16)
        x = _mm_xor_si128(Carry(x, by128), Load(p));
    if (end > p) x = FoldTail(x, end, size_t(end - p));
    return Reduce(x);
}

} // namespace ZCrc32Lanes
