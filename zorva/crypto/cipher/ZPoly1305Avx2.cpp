// Poly1305 four blocks at a time with AVX2. Lane i accumulates blocks
// i, i + 4, i + 8, ... multiplied by a power of r per step; at the end each
// lane is multiplied by the power its last block needs and the lanes are
// summed, which equals the serial Horner evaluation. Limbs are 26 bits in
// 64-bit lanes.
#include "ZPoly1305.h"

#include "ZCpu.h"
#include "ZSecureZero.h"

#include <cstring>
#include <immintrin.h>

#define Z_AVX2 __attribute__((target("avx2")))

namespace {

constexpr uint32_t kM26 = (1u << 26) - 1;

struct Limbs {
    __m256i v[5];
};

// d = a * b per lane, b5 holding 5 * b for the wrap past 2^130.
Z_AVX2 inline Limbs Mul(const Limbs& a, const Limbs& b, const Limbs& b5) {
    Limbs d;
#define M(x, y) _mm256_mul_epu32(x, y)
    d.v[0] = M(a.v[0], b.v[0]);
    d.v[0] = _mm256_add_epi64(d.v[0], M(a.v[1], b5.v[4]));
    d.v[0] = _mm256_add_epi64(d.v[0], M(a.v[2], b5.v[3]));
    d.v[0] = _mm256_add_epi64(d.v[0], M(a.v[3], b5.v[2]));
    d.v[0] = _mm256_add_epi64(d.v[0], M(a.v[4], b5.v[1]));
    d.v[1] = M(a.v[0], b.v[1]);
    d.v[1] = _mm256_add_epi64(d.v[1], M(a.v[1], b.v[0]));
    d.v[1] = _mm256_add_epi64(d.v[1], M(a.v[2], b5.v[4]));
    d.v[1] = _mm256_add_epi64(d.v[1], M(a.v[3], b5.v[3]));
    d.v[1] = _mm256_add_epi64(d.v[1], M(a.v[4], b5.v[2]));
    d.v[2] = M(a.v[0], b.v[2]);
    d.v[2] = _mm256_add_epi64(d.v[2], M(a.v[1], b.v[1]));
    d.v[2] = _mm256_add_epi64(d.v[2], M(a.v[2], b.v[0]));
    d.v[2] = _mm256_add_epi64(d.v[2], M(a.v[3], b5.v[4]));
    d.v[2] = _mm256_add_epi64(d.v[2], M(a.v[4], b5.v[3]));
    d.v[3] = M(a.v[0], b.v[3]);
    d.v[3] = _mm256_add_epi64(d.v[3], M(a.v[1], b.v[2]));
    d.v[3] = _mm256_add_epi64(d.v[3], M(a.v[2], b.v[1]));
    d.v[3] = _mm256_add_epi64(d.v[3], M(a.v[3], b.v[0]));
    d.v[3] = _mm256_add_epi64(d.v[3], M(a.v[4], b5.v[4]));
    d.v[4] = M(a.v[0], b.v[4]);
    d.v[4] = _mm256_add_epi64(d.v[4], M(a.v[1], b.v[3]));
    d.v[4] = _mm256_add_epi64(d.v[4], M(a.v[2], b.v[2]));
    d.v[4] = _mm256_add_epi64(d.v[4], M(a.v[3], b.v[1]));
    d.v[4] = _mm256_add_epi64(d.v[4], M(a.v[4], b.v[0]));
#undef M
    return d;
}

// Partial carry: every limb back to about 26 bits, the overflow of the top
// limb folded into the bottom one times 5. Two interleaved chains keep the
// dependency path short.
Z_AVX2 inline void CarryStep(__m256i* from, __m256i* to) {
    __m256i c = _mm256_srli_epi64(*from, 26);
    *from = _mm256_and_si256(*from, _mm256_set1_epi64x(kM26));
    *to = _mm256_add_epi64(*to, c);
}

Z_AVX2 inline void Carry(Limbs* d) {
    CarryStep(&d->v[0], &d->v[1]);
    CarryStep(&d->v[3], &d->v[4]);
    CarryStep(&d->v[1], &d->v[2]);
    __m256i c = _mm256_srli_epi64(d->v[4], 26);
    d->v[4] = _mm256_and_si256(d->v[4], _mm256_set1_epi64x(kM26));
    d->v[0] = _mm256_add_epi64(d->v[0], _mm256_add_epi64(c, _mm256_slli_epi64(c, 2)));
    CarryStep(&d->v[2], &d->v[3]);
    CarryStep(&d->v[0], &d->v[1]);
    CarryStep(&d->v[3], &d->v[4]);
}

// Four blocks, one per lane, each with the 2^128 bit.
Z_AVX2 inline Limbs LoadBlocks(const uint8_t* p) {
    __m256i a = _mm256_loadu_si256((const __m256i*)p);
    __m256i b = _mm256_loadu_si256((const __m256i*)(p + 32));
    __m256i lo = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xd8);
    __m256i hi = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xd8);
    const __m256i m = _mm256_set1_epi64x(kM26);
    Limbs l;
    l.v[0] = _mm256_and_si256(lo, m);
    l.v[1] = _mm256_and_si256(_mm256_srli_epi64(lo, 26), m);
    l.v[2] =
        _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(lo, 52), _mm256_slli_epi64(hi, 12)), m);
    l.v[3] = _mm256_and_si256(_mm256_srli_epi64(hi, 14), m);
    l.v[4] = _mm256_or_si256(_mm256_srli_epi64(hi, 40), _mm256_set1_epi64x(1 << 24));
    return l;
}

Z_AVX2 inline void Add(Limbs* a, const Limbs& b) {
#pragma GCC unroll 5
    for (int i = 0; i < 5; i++)
        a->v[i] = _mm256_add_epi64(a->v[i], b.v[i]);
}

// Lane k of limb i = p[k][i]; `five` also multiplies by 5.
Z_AVX2 inline Limbs Spread(const uint32_t* p0, const uint32_t* p1, const uint32_t* p2,
                           const uint32_t* p3, uint32_t five) {
    Limbs l;
#pragma GCC unroll 5
    for (int i = 0; i < 5; i++)
        l.v[i] = _mm256_set_epi64x(p3[i] * five, p2[i] * five, p1[i] * five, p0[i] * five);
    return l;
}

Z_AVX2 inline uint64_t LaneSum(__m256i v) {
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return (uint64_t)_mm_cvtsi128_si64(s) + (uint64_t)_mm_extract_epi64(s, 1);
}

} // namespace

void ZPoly1305::PrecomputeAvx2(uint32_t out[5], const uint32_t a[5], const uint32_t b[5]) {
    uint64_t b5[5];
    for (int i = 0; i < 5; i++)
        b5[i] = (uint64_t)b[i] * 5;
    uint64_t d[5];
    for (int k = 0; k < 5; k++) {
        d[k] = 0;
        for (int i = 0; i < 5; i++) {
            int j = k - i;
            d[k] += (uint64_t)a[i] * (j >= 0 ? b[j] : b5[j + 5]);
        }
    }
    uint64_t c = 0;
    for (int k = 0; k < 5; k++) {
        d[k] += c;
        c = d[k] >> 26;
        d[k] &= kM26;
    }
    d[0] += c * 5;
    c = d[0] >> 26;
    d[0] &= kM26;
    d[1] += c;
    for (int k = 0; k < 5; k++)
        out[k] = (uint32_t)d[k];
    ZSecureZero(d, sizeof d);
    ZSecureZero(b5, sizeof b5);
}

uint64_t ZPoly1305::BlocksAvx2(uint32_t h[5], const ZPoly1305* st, const uint8_t* data,
                               uint64_t length) {
    if (h == nullptr || st == nullptr || data == nullptr || length < 64 || !ZCpu::HasAvx2())
        return 0;
    return BlocksAvx2Core(h, st, data, length / 64);
}

// Sums the lanes of every limb and carries the result into h.
Z_AVX2 inline void StoreSum(const Limbs& sum, uint32_t h[5]) {
    uint64_t d[5], c = 0;
#pragma GCC unroll 5
    for (int i = 0; i < 5; i++) {
        d[i] = LaneSum(sum.v[i]) + c;
        c = d[i] >> 26;
        d[i] &= kM26;
    }
    d[0] += c * 5;
    c = d[0] >> 26;
    d[0] &= kM26;
    d[1] += c;
    for (int i = 0; i < 5; i++)
        h[i] = (uint32_t)d[i];
    ZSecureZero(d, sizeof d);
}

Z_AVX2 inline Limbs WithH(Limbs blocks, const uint32_t h[5]) {
#pragma GCC unroll 5
    for (int i = 0; i < 5; i++)
        blocks.v[i] = _mm256_add_epi64(blocks.v[i], _mm256_set_epi64x(0, 0, 0, h[i]));
    return blocks;
}

// Pairs of groups run as two independent accumulators stepped by r^8, which
// halves the dependency chain; an odd last group is folded in alone.
Z_AVX2 uint64_t ZPoly1305::BlocksAvx2Core(uint32_t h[5], const ZPoly1305* st, const uint8_t* data,
                                          uint64_t groups) {
    uint32_t pw[8][5]; // r^1 .. r^8
    memcpy(pw[0], st->r, sizeof pw[0]);
    PrecomputeAvx2(pw[1], pw[0], pw[0]);
    PrecomputeAvx2(pw[2], pw[1], pw[0]);
    PrecomputeAvx2(pw[3], pw[1], pw[1]);
    uint64_t g = 0;
    if (groups >= 2) {
        for (int i = 4; i < 8; i++)
            PrecomputeAvx2(pw[i], pw[3], pw[i - 4]);
        const Limbs r8 = Spread(pw[7], pw[7], pw[7], pw[7], 1);
        const Limbs r8x5 = Spread(pw[7], pw[7], pw[7], pw[7], 5);
        Limbs a = WithH(LoadBlocks(data), h), b = LoadBlocks(data + 64);
        for (g = 2; groups - g >= 2; g += 2) {
            a = Mul(a, r8, r8x5);
            b = Mul(b, r8, r8x5);
            Carry(&a);
            Carry(&b);
            Add(&a, LoadBlocks(data + 64 * g));
            Add(&b, LoadBlocks(data + 64 * (g + 1)));
        }
        a = Mul(a, Spread(pw[7], pw[6], pw[5], pw[4], 1), Spread(pw[7], pw[6], pw[5], pw[4], 5));
        b = Mul(b, Spread(pw[3], pw[2], pw[1], pw[0], 1), Spread(pw[3], pw[2], pw[1], pw[0], 5));
        Add(&a, b);
        StoreSum(a, h);
    }
    if (g < groups) {
        Limbs a = WithH(LoadBlocks(data + 64 * g), h);
        a = Mul(a, Spread(pw[3], pw[2], pw[1], pw[0], 1), Spread(pw[3], pw[2], pw[1], pw[0], 5));
        StoreSum(a, h);
    }
    ZSecureZero(pw, sizeof pw);
    return groups * 64;
}
