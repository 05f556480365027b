// ChaCha20 four blocks at a time with SSSE3: one block per 32-bit lane, the
// rotations by 16 and 8 as byte shuffles, those by 12 and 7 as shift pairs.
#include "ZChaCha20.h"

#include "ZChaCha20Checks.h"
#include "ZSecureZero.h"

#include <immintrin.h>

// Only functions with this attribute are built for SSSE3, so the processor must support it before
// XorSsse3 gets 256 bytes or more.
#define Z_SSSE3 __attribute__((target("ssse3")))

namespace {

// _mm_set_epi8 lists byte 15 first, so result byte 0 takes source byte 2: 0x11223344 becomes
// 0x33441122.
Z_SSSE3 inline __m128i Rot16(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
}
Z_SSSE3 inline __m128i Rot8(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3));
}
template <int N>
Z_SSSE3 inline __m128i Rot(__m128i x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

Z_SSSE3 inline void QuarterRound(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    a = _mm_add_epi32(a, b);
    d = Rot16(_mm_xor_si128(d, a));
    c = _mm_add_epi32(c, d);
    b = Rot<12>(_mm_xor_si128(b, c));
    a = _mm_add_epi32(a, b);
    d = Rot8(_mm_xor_si128(d, a));
    c = _mm_add_epi32(c, d);
    b = Rot<7>(_mm_xor_si128(b, c));
}

// Turns four lane-sliced words into four consecutive words of each block.
Z_SSSE3 inline void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    // Lane j belongs to block j. t0 holds a0 b0 a1 b1 and t1 holds c0 d0 c1 d1, so their low
    // halves join into block 0 and their high halves into block 1.
    __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

Z_SSSE3 inline void XorStore(uint8_t* out, const uint8_t* in, __m128i ks) {
    __m128i d = _mm_loadu_si128((const __m128i*)in);
    _mm_storeu_si128((__m128i*)out, _mm_xor_si128(d, ks));
}

} // namespace

Z_SSSE3 void ZChaCha20::Blocks4Ssse3(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                                     uint8_t* out) {
    __m128i s[16], x[16];
    for (int i = 0; i < 16; i++)
        s[i] = _mm_set1_epi32((int)state[i]);
    // Lane j runs at counter + j. This replaces the broadcast state[12], so one state serves every
    // batch while only counter advances.
    s[12] = _mm_add_epi32(_mm_set1_epi32((int)counter), _mm_set_epi32(3, 2, 1, 0));
    for (int i = 0; i < 16; i++)
        x[i] = s[i];
    for (int r = 0; r < 10; r++) {
        QuarterRound(x[0], x[4], x[8], x[12]);
        QuarterRound(x[1], x[5], x[9], x[13]);
        QuarterRound(x[2], x[6], x[10], x[14]);
        QuarterRound(x[3], x[7], x[11], x[15]);
        // The four calls above mix columns, these four diagonals; ten such pairs make the 20
        // rounds.
        QuarterRound(x[0], x[5], x[10], x[15]);
        QuarterRound(x[1], x[6], x[11], x[12]);
        QuarterRound(x[2], x[7], x[8], x[13]);
        QuarterRound(x[3], x[4], x[9], x[14]);
    }
    // Without adding the input back, the rounds could be run backwards from the keystream to the
    // key.
    for (int i = 0; i < 16; i++)
        x[i] = _mm_add_epi32(x[i], s[i]);
    // After the transpose, x[4 * g + j] is the 16 bytes at offset 16 * g of block j; g = 2, j = 1
    // lands at 96.
    for (int g = 0; g < 4; g++) {
        Transpose(x[4 * g], x[4 * g + 1], x[4 * g + 2], x[4 * g + 3]);
        for (int j = 0; j < 4; j++)
            XorStore(out + 64 * j + 16 * g, in + 64 * j + 16 * g, x[4 * g + j]);
    }
}

void ZChaCha20::XorSsse3(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                         const uint8_t* in, int32_t length, uint8_t* out) {
    if (!ZChaCha20Checks::Usable(key, nonce, in, length, out)) return;
    if (ZChaCha20Checks::CounterOverflows(counter, length)) {
        ZSecureZero(out, (uint64_t)length);
        return;
    }
    uint32_t state[16];
    InitState(state, key, nonce, counter);
    int32_t done = 0;
    // For 600 bytes, two passes cover 512 and advance counter by 8, so XorPortable continues with
    // the last 88 at the right block.
    for (; length - done >= 256; done += 256, counter += 4)
        Blocks4Ssse3(state, counter, in + done, out + done);
    if (done < length) XorPortable(key, nonce, counter, in + done, length - done, out + done);
    ZSecureZero(state, sizeof state);
}
