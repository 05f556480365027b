// ChaCha20 eight blocks at a time with AVX2, one block per 32-bit lane as
// the SSSE3 path but in 256-bit vectors; the tail goes to the four-block
// path. The rounds are bound by the latency of their dependency chains, so
// the quarter rounds run four at a time and no spill may sit on a chain.
#include "ZChaCha20.h"

#include "ZChaCha20Checks.h"
#include "ZSecureZero.h"

#include <cstring>
#include <immintrin.h>

#define Z_AVX2 __attribute__((target("avx2")))
// Helpers are forced inline: a call would pass the rows through memory.
#define Z_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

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
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

// One line of a quarter round over four columns (or diagonals) at once:
// x += y; z = rotl(z ^ x, N). The offsets pick each group's vector for
// column i, 0 for the columns and 0..3 for the diagonals.
template <int N, int OX, int OY, int OZ>
Z_AVX2_INLINE void Step(__m256i* x, const __m256i* y, __m256i* z) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        __m256i& a = x[(i + OX) & 3];
        __m256i& d = z[(i + OZ) & 3];
        a = _mm256_add_epi32(a, y[(i + OY) & 3]);
        __m256i t = _mm256_xor_si256(d, a);
        d = N == 16 ? Rot16(t) : N == 8 ? Rot8(t) : Rot<N>(t);
    }
}

// Moves four vectors through memory. The barrier keeps the compiler from
// folding the round trip away, so the row waits in the stack while the
// other three rows and the temporaries have the sixteen registers; the
// reload is issued long before its value is needed.
Z_AVX2_INLINE void Swap(__m256i* out, __m256i* park, __m256i* in, __m256i* from) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
        park[i] = out[i];
    asm volatile("" : "+m"(*(__m256i(*)[4])park));
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
        in[i] = from[i];
}

// Four quarter rounds in lockstep over the rows a, b, c, d, each four
// vectors; OB, OC, OD = 0 for a column round, 1, 2, 3 for a diagonal one.
// Rows a and c take turns in registers: on entry and exit c is in `pc`.
template <int OB, int OC, int OD>
Z_AVX2_INLINE void QuarterRounds(__m256i* a, __m256i* b, __m256i* d, __m256i* pa, __m256i* pc) {
    __m256i c[4];
    Step<16, 0, OB, OD>(a, b, d);
    Swap(a, pa, c, pc);
    Step<12, OC, OD, OB>(c, d, b);
    Swap(c, pc, a, pa);
    Step<8, 0, OB, OD>(a, b, d);
    Swap(a, pa, c, pc);
    Step<7, OC, OD, OB>(c, d, b);
    Swap(c, pc, a, pa);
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

Z_AVX2_INLINE void XorStore(uint8_t* out, const uint8_t* in, __m256i ks) {
    __m256i d = _mm256_loadu_si256((const __m256i*)in);
    _mm256_storeu_si256((__m256i*)out, _mm256_xor_si256(d, ks));
}

// Zeroes vectors the kernel kept in the stack; the barrier makes the stores
// observable so the optimiser keeps them.
Z_AVX2_INLINE void Wipe(__m256i* v, int count) {
    for (int i = 0; i < count; i++)
        v[i] = _mm256_setzero_si256();
    asm volatile("" : : "r"(v) : "memory");
}

// Eight keystream blocks with counters counter..counter + 7 as sixteen
// vectors in byte order: ks[2j] and ks[2j + 1] are block j.
Z_AVX2_INLINE void Keystream8(const uint32_t state[16], uint32_t counter, __m256i ks[16]) {
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i first = _mm256_add_epi32(_mm256_set1_epi32((int)counter), lanes);
    __m256i a[4], b[4], c[4], d[4];
    alignas(32) __m256i pa[4], pc[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        a[i] = _mm256_set1_epi32((int)state[i]);
        b[i] = _mm256_set1_epi32((int)state[4 + i]);
        pc[i] = _mm256_set1_epi32((int)state[8 + i]);
        d[i] = _mm256_set1_epi32((int)state[12 + i]);
    }
    d[0] = first;
    for (int r = 0; r < 10; r++) {
        QuarterRounds<0, 0, 0>(a, b, d, pa, pc);
        QuarterRounds<1, 2, 3>(a, b, d, pa, pc);
    }
    // The input words again, broadcast from memory rather than kept live.
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        a[i] = _mm256_add_epi32(a[i], _mm256_set1_epi32((int)state[i]));
        b[i] = _mm256_add_epi32(b[i], _mm256_set1_epi32((int)state[4 + i]));
        c[i] = _mm256_add_epi32(pc[i], _mm256_set1_epi32((int)state[8 + i]));
        d[i] = _mm256_add_epi32(d[i], i == 0 ? first : _mm256_set1_epi32((int)state[12 + i]));
    }
    Transpose(a[0], a[1], a[2], a[3]);
    Transpose(b[0], b[1], b[2], b[3]);
    Transpose(c[0], c[1], c[2], c[3]);
    Transpose(d[0], d[1], d[2], d[3]);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        // Rows a, b form the first 32 bytes of a block, rows c, d the last.
        ks[2 * j] = _mm256_permute2x128_si256(a[j], b[j], 0x20);
        ks[2 * j + 1] = _mm256_permute2x128_si256(c[j], d[j], 0x20);
        ks[2 * j + 8] = _mm256_permute2x128_si256(a[j], b[j], 0x31);
        ks[2 * j + 9] = _mm256_permute2x128_si256(c[j], d[j], 0x31);
    }
    Wipe(pa, 4);
    Wipe(pc, 4);
}

} // namespace

Z_AVX2 void ZChaCha20::Blocks8Avx2(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                                   uint8_t* out) {
    alignas(32) __m256i ks[16];
    Keystream8(state, counter, ks);
#pragma GCC unroll 16
    for (int i = 0; i < 16; i++)
        XorStore(out + 32 * i, in + 32 * i, ks[i]);
    Wipe(ks, 16);
}

void ZChaCha20::XorAvx2(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                        const uint8_t* in, int32_t length, uint8_t* out) {
    if (!ZChaCha20Checks::Usable(key, nonce, in, length, out)) return;
    if (ZChaCha20Checks::CounterOverflows(counter, length)) {
        ZSecureZero(out, (uint64_t)length);
        return;
    }
    uint8_t k[32], n[12];
    memcpy(k, key, sizeof k);
    memcpy(n, nonce, sizeof n);
    uint32_t state[16];
    InitState(state, k, n, counter);
    int32_t done = 0;
    for (; length - done >= 512; done += 512, counter += 8)
        Blocks8Avx2(state, counter, in + done, out + done);
    if (done < length) XorSsse3(k, n, counter, in + done, length - done, out + done);
    ZSecureZero(state, sizeof state);
    ZSecureZero(k, sizeof k);
    ZSecureZero(n, sizeof n);
}
