// The eight-block ChaCha20 kernel shared by the AVX2 stream path and the
// one-pass AEAD: one block per 32-bit lane, every state word in a vector.
// Rows a, b, d stay in registers and two of the four c vectors wait in the
// stack, as sixteen rows and the temporaries do not fit the sixteen
// registers.
#pragma once

#include <cstdint>
#include <immintrin.h>

#define Z_AVX2 __attribute__((target("avx2")))
// Forced inline: a call would pass the rows through memory.
#define Z_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace ZChaCha20Avx2Kernel {

Z_AVX2_INLINE __m256i Rot16(__m256i x) {
    const __m256i m = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12,
                                      15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
    return _mm256_shuffle_epi8(x, m);
}
Z_AVX2_INLINE __m256i Rot8(__m256i x) {
    const __m256i m = _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3, 14, 13,
                                      12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
    return _mm256_shuffle_epi8(x, m);
}
template <int N>
Z_AVX2_INLINE __m256i Rot(__m256i x) {
    if constexpr (N == 16)
        return Rot16(x);
    else if constexpr (N == 8)
        return Rot8(x);
    else
        return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

// One line of quarter rounds I and I + 1: x += y; z = rotl(z ^ x, N). The
// offsets pick each row's vector for quarter round i.
template <int N, int I, int OX, int OY, int OZ>
Z_AVX2_INLINE void Line(__m256i* x, const __m256i* y, __m256i* z) {
#pragma GCC unroll 2
    for (int i = I; i < I + 2; i++) {
        __m256i& xi = x[(i + OX) & 3];
        __m256i& zi = z[(i + OZ) & 3];
        xi = _mm256_add_epi32(xi, y[(i + OY) & 3]);
        zi = Rot<N>(_mm256_xor_si256(zi, xi));
    }
}

// Two quarter rounds in lockstep, columns (or diagonals) I and I + 1, as
// two independent chains; OB, OC, OD = 0 for a column round, 1, 2, 3 for a
// diagonal one. Of row c only their two vectors, (I + OC) & 3 and
// (I + 1 + OC) & 3, need be in registers.
template <int OB, int OC, int OD, int I>
Z_AVX2_INLINE void QuarterRoundPair(__m256i* a, __m256i* b, __m256i* c, __m256i* d) {
    Line<16, I, 0, OB, OD>(a, b, d);
    Line<12, I, OC, OD, OB>(c, d, b);
    Line<8, I, 0, OB, OD>(a, b, d);
    Line<7, I, OC, OD, OB>(c, d, b);
}

// Parks c[i], c[i + 1] and fetches c[j], c[j + 1] from the park area. The
// barrier keeps the compiler from folding the round trip away, so two c
// vectors wait in the stack while the rest and the temporaries have the
// sixteen registers.
Z_AVX2_INLINE void SwapPair(__m256i* c, __m256i* pc, int i, int j) {
    pc[i] = c[i];
    pc[i + 1] = c[i + 1];
    asm volatile("" : "+m"(*(__m256i(*)[4])pc));
    c[j] = pc[j];
    c[j + 1] = pc[j + 1];
}

// The ten double rounds, unrolled: with every index fixed the compiler
// keeps rows a, b, d in registers throughout. Each half round is two pairs
// of quarter rounds, with one swap of c vectors between them: the pair
// after it needs the other two, and the next half round's first pair needs
// those again. `between(i)` runs after each of the twenty half rounds
// (i = 0..19): work for the other execution ports, such as hashing.
template <class Between>
Z_AVX2_INLINE void Rounds(__m256i a[4], __m256i b[4], __m256i d[4], __m256i pc[4],
                          Between between) {
    __m256i c[4];
    c[0] = pc[0];
    c[1] = pc[1];
#pragma GCC unroll 10
    for (int r = 0; r < 10; r++) {
        QuarterRoundPair<0, 0, 0, 0>(a, b, c, d);
        SwapPair(c, pc, 0, 2);
        QuarterRoundPair<0, 0, 0, 2>(a, b, c, d);
        between(2 * r);
        QuarterRoundPair<1, 2, 3, 0>(a, b, c, d);
        SwapPair(c, pc, 2, 0);
        QuarterRoundPair<1, 2, 3, 2>(a, b, c, d);
        between(2 * r + 1);
    }
    pc[0] = c[0];
    pc[1] = c[1];
}

// The rows for blocks counter..counter + 7: a, b, d in registers, c in
// the park area `pc`.
Z_AVX2_INLINE void Load(const uint32_t state[16], uint32_t counter, __m256i a[4], __m256i b[4],
                        __m256i d[4], __m256i pc[4]) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        a[i] = _mm256_set1_epi32((int)state[i]);
        b[i] = _mm256_set1_epi32((int)state[4 + i]);
        pc[i] = _mm256_set1_epi32((int)state[8 + i]);
        d[i] = _mm256_set1_epi32((int)state[12 + i]);
    }
    d[0] =
        _mm256_add_epi32(_mm256_set1_epi32((int)counter), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// 4x4 transpose inside each 128-bit half: afterwards vector j holds words
// 4g..4g+3 of block j (low half) and of block j + 4 (high half).
Z_AVX2_INLINE void Transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
    __m256i t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(t0, t1);
    b = _mm256_unpackhi_epi64(t0, t1);
    c = _mm256_unpacklo_epi64(t2, t3);
    d = _mm256_unpackhi_epi64(t2, t3);
}

// Writes 32 keystream bytes, XORed with `in` when it is not null.
template <bool kXor>
Z_AVX2_INLINE void Put(uint8_t* out, const uint8_t* in, __m256i ks) {
    if constexpr (kXor) ks = _mm256_xor_si256(ks, _mm256_loadu_si256((const __m256i*)in));
    _mm256_storeu_si256((__m256i*)out, ks);
}

// Adds the input rows and writes the eight blocks (512 bytes) to `out`:
// the keystream XORed with `in`, or the bare keystream when kXor is false.
// Rows a, b form the first 32 bytes of a block, rows c, d the last.
template <bool kXor>
Z_AVX2_INLINE void Finish(const uint32_t state[16], uint32_t counter, const __m256i xa[4],
                          const __m256i xb[4], const __m256i xd[4], const __m256i pc[4],
                          const uint8_t* in, uint8_t* out) {
    // The input words again, broadcast from memory rather than kept live.
    __m256i a[4], b[4], c[4], d[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        a[i] = _mm256_add_epi32(xa[i], _mm256_set1_epi32((int)state[i]));
        b[i] = _mm256_add_epi32(xb[i], _mm256_set1_epi32((int)state[4 + i]));
    }
    Transpose(a[0], a[1], a[2], a[3]);
    Transpose(b[0], b[1], b[2], b[3]);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        Put<kXor>(out + 64 * j, in + 64 * j, _mm256_permute2x128_si256(a[j], b[j], 0x20));
        Put<kXor>(out + 64 * j + 256, in + 64 * j + 256,
                  _mm256_permute2x128_si256(a[j], b[j], 0x31));
    }
    const __m256i first =
        _mm256_add_epi32(_mm256_set1_epi32((int)counter), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        c[i] = _mm256_add_epi32(pc[i], _mm256_set1_epi32((int)state[8 + i]));
        d[i] = _mm256_add_epi32(xd[i], i == 0 ? first : _mm256_set1_epi32((int)state[12 + i]));
    }
    Transpose(c[0], c[1], c[2], c[3]);
    Transpose(d[0], d[1], d[2], d[3]);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        Put<kXor>(out + 64 * j + 32, in + 64 * j + 32, _mm256_permute2x128_si256(c[j], d[j], 0x20));
        Put<kXor>(out + 64 * j + 288, in + 64 * j + 288,
                  _mm256_permute2x128_si256(c[j], d[j], 0x31));
    }
}

} // namespace ZChaCha20Avx2Kernel
