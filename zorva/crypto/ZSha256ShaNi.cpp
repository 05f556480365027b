/*
 * Advances a SHA-256 state over whole 64-byte blocks with the x86 SHA instructions, using the same
 * arguments and state format as the portable routine. The state is decoded and regrouped once on
 * entry, stays in two registers across the blocks, and is regrouped and stored once at the end.
 * Nothing here tests for the instructions, so the processor must have SHA, SSE4.1 and SSSE3 before
 * the call is made.
 */
#include "ZSha256.h"

#include <immintrin.h>

#define ZSHA_NI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// The alignment is required by _mm_load_si128 below, which reads four constants at a time from
// offsets that are multiples of 16 bytes.
alignas(16) constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

} // namespace

// The instructions work on the state split as ABEF and CDGH; the big-endian
// state bytes are swapped per word on the way in and out.
ZSHA_NI_TARGET void ZSha256::CompressBlocksShaNi(const uint8_t* blocks, size_t count,
                                                 uint8_t state[32]) {
    if (blocks == nullptr || state == nullptr) return;
    // Reverses the bytes within each 32-bit lane: the lowest lane takes source bytes 3, 2, 1, 0.
    const __m128i swapWords = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i dcba =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), swapWords);
    __m128i hgfe =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 16)), swapWords);
    // Register names list the words from the highest lane to the lowest. alignr joins the low half
    // of cdab (a, b) to the high half of efgh (e, f); the blend keeps c, d above g, h.
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count > 0; --count, blocks += 64) {
        __m128i saveAbef = abef, saveCdgh = cdgh;
        __m128i m[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                m[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), swapWords);
            } else {
                // m is a ring of four vectors with the oldest at g & 3. msg1 adds the small sigma
                // of the words 15 back, the alignr supplies the words 7 back, and msg2 finishes
                // with those 2 back.
                __m128i t = _mm_sha256msg1_epu32(m[g & 3], m[(g + 1) & 3]);
                t = _mm_add_epi32(t, _mm_alignr_epi8(m[(g + 3) & 3], m[(g + 2) & 3], 4));
                m[g & 3] = _mm_sha256msg2_epu32(t, m[(g + 3) & 3]);
            }
            __m128i wk = _mm_add_epi32(
                m[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kK + 4 * g)));
            // Each instruction does two rounds and returns the new ABEF, while the old ABEF
            // becomes the new CDGH. The variables therefore swap roles after the first call and
            // are back in place after the second, which takes the upper two words of wk.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
        }
        abef = _mm_add_epi32(abef, saveAbef);
        cdgh = _mm_add_epi32(cdgh, saveCdgh);
    }

    // Undoes the entry regrouping, so that a and e land in the lowest lanes again before the byte
    // swap.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi8(dcba, swapWords));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 16), _mm_shuffle_epi8(hgfe, swapWords));
}
