// ChaCha20 eight blocks at a time with AVX2, laid out as the SSSE3 path with
// 256-bit lanes; the tail goes to the four-block path.
#include "ZChaCha20.h"

#include "ZChaCha20Checks.h"
#include "ZSecureZero.h"

#include <cstring>
#include <immintrin.h>

#define Z_AVX2 __attribute__((target("avx2")))

namespace {

Z_AVX2 inline __m256i Rot16(__m256i x) {
    const __m256i m = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12,
                                      15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
    return _mm256_shuffle_epi8(x, m);
}
Z_AVX2 inline __m256i Rot8(__m256i x) {
    const __m256i m = _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3, 14, 13,
                                      12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
    return _mm256_shuffle_epi8(x, m);
}
template <int N>
Z_AVX2 inline __m256i Rot(__m256i x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

Z_AVX2 inline void QuarterRound(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    a = _mm256_add_epi32(a, b);
    d = Rot16(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = Rot<12>(_mm256_xor_si256(b, c));
    a = _mm256_add_epi32(a, b);
    d = Rot8(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = Rot<7>(_mm256_xor_si256(b, c));
}

// 4x4 transpose inside each 128-bit half: afterwards vector j holds words
// 4g..4g+3 of block j (low half) and of block j + 4 (high half).
Z_AVX2 inline void Transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
    __m256i t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(t0, t1);
    b = _mm256_unpackhi_epi64(t0, t1);
    c = _mm256_unpacklo_epi64(t2, t3);
    d = _mm256_unpackhi_epi64(t2, t3);
}

Z_AVX2 inline void XorStore(uint8_t* out, const uint8_t* in, __m256i ks) {
    __m256i d = _mm256_loadu_si256((const __m256i*)in);
    _mm256_storeu_si256((__m256i*)out, _mm256_xor_si256(d, ks));
}

} // namespace

Z_AVX2 void ZChaCha20::Blocks8Avx2(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                                   uint8_t* out) {
    __m256i s[16], x[16];
    for (int i = 0; i < 16; i++)
        s[i] = _mm256_set1_epi32((int)state[i]);
    s[12] =
        _mm256_add_epi32(_mm256_set1_epi32((int)counter), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    for (int i = 0; i < 16; i++)
        x[i] = s[i];
    for (int r = 0; r < 10; r++) {
        QuarterRound(x[0], x[4], x[8], x[12]);
        QuarterRound(x[1], x[5], x[9], x[13]);
        QuarterRound(x[2], x[6], x[10], x[14]);
        QuarterRound(x[3], x[7], x[11], x[15]);
        QuarterRound(x[0], x[5], x[10], x[15]);
        QuarterRound(x[1], x[6], x[11], x[12]);
        QuarterRound(x[2], x[7], x[8], x[13]);
        QuarterRound(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; i++)
        x[i] = _mm256_add_epi32(x[i], s[i]);
    for (int g = 0; g < 4; g++)
        Transpose(x[4 * g], x[4 * g + 1], x[4 * g + 2], x[4 * g + 3]);
    for (int j = 0; j < 4; j++) {
        // Groups 0,1 form the first 32 bytes of a block, groups 2,3 the last.
        __m256i a = x[j], b = x[4 + j], c = x[8 + j], d = x[12 + j];
        XorStore(out + 64 * j, in + 64 * j, _mm256_permute2x128_si256(a, b, 0x20));
        XorStore(out + 64 * j + 32, in + 64 * j + 32, _mm256_permute2x128_si256(c, d, 0x20));
        XorStore(out + 64 * (j + 4), in + 64 * (j + 4), _mm256_permute2x128_si256(a, b, 0x31));
        XorStore(out + 64 * (j + 4) + 32, in + 64 * (j + 4) + 32,
                 _mm256_permute2x128_si256(c, d, 0x31));
    }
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
