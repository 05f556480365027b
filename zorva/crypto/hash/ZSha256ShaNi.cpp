/*
 * Runs the SHA-256 block compression on the x86 SHA instructions, which do two rounds apiece. The
 * state is rearranged once before the blocks and once after them, so a long run shares that cost.
 */
#include "ZSha256.h"
#include "ZSha256Constants.h"

#include <immintrin.h>

#define ZSHA_NI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// The instructions work on the state split as ABEF and CDGH; the big-endian
// state bytes are swapped per word on the way in and out.
ZSHA_NI_TARGET void ZSha256::CompressBlocksShaNi(const uint8_t* blocks, size_t count,
                                                 uint8_t state[32]) {
    if (blocks == nullptr || state == nullptr) return;
    const __m128i swapWords = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i dcba =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), swapWords);
    __m128i hgfe =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 16)), swapWords);
    // The names list lanes from high to low, so dcba has a in lane 0.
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
                // For g = 4 this builds words 16 to 19 in m[0]: msg1 covers the words 16 and 15
                // back, alignr picks words 9 to 12 (7 back), and msg2 adds the terms from 2 back.
                __m128i t = _mm_sha256msg1_epu32(m[g & 3], m[(g + 1) & 3]);
                t = _mm_add_epi32(t, _mm_alignr_epi8(m[(g + 3) & 3], m[(g + 2) & 3], 4));
                m[g & 3] = _mm_sha256msg2_epu32(t, m[(g + 3) & 3]);
            }
            __m128i wk = _mm_add_epi32(
                m[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kZSha256K + 4 * g)));
            // Each call returns the new ABEF while the old ABEF becomes CDGH, so the variables
            // trade roles and the second call trades them back. Only the low two lanes of wk are
            // read, hence the shuffle.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
        }
        abef = _mm_add_epi32(abef, saveAbef);
        cdgh = _mm_add_epi32(cdgh, saveCdgh);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi8(dcba, swapWords));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 16), _mm_shuffle_epi8(hgfe, swapWords));
}
