/*
 * Compresses SHA-1 blocks with the x86 SHA instructions, as 20 steps of four rounds. A to D share
 * one register and E sits in the top lane of another, while four message registers serve as a ring
 * for the schedule. The state is converted from and to big-endian bytes only at the ends of a run.
 */
#include "ZSha1.h"

#include "ZShaBytes.h"

#include <immintrin.h>

// Enables these instructions for this function alone, so it may run only on a CPU that has them.
#define ZSHA_NI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds per step: the two E registers alternate, and the message
// schedule runs three steps ahead of the rounds that consume it.
ZSHA_NI_TARGET void ZSha1::CompressBlocksShaNi(const uint8_t* blocks, size_t count,
                                               uint8_t state[20]) {
    if (blocks == nullptr || state == nullptr) return;
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    // Big-endian state bytes reversed whole put A in the top lane, as the
    // instructions want.
    __m128i abcd =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), reverse);
    __m128i e0 = _mm_set_epi32(static_cast<int>(ZLoadBe32(state + 16)), 0, 0, 0);
    __m128i e1;

    for (; count > 0; --count, blocks += 64) {
        __m128i saveAbcd = abcd, saveE = e0;
        __m128i m[4];
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            if (g < 4) {
                m[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), reverse);
            }
            __m128i& cur = (g & 1) ? e1 : e0;
            __m128i& next = (g & 1) ? e0 : e1;
            // Step 0 adds E directly. Later steps derive E from the A saved four rounds earlier,
            // which sha1nexte rotates by 30 and adds to the message words.
            cur = g == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(cur, m[g & 3]);
            next = abcd;
            // Words 16 to 19 show the order: msg1 in step 1, the XOR in step 2, msg2 here in step
            // 3, use in step 4. The step limits end the work at words 76 to 79.
            if (g >= 3 && g <= 18) m[(g + 1) & 3] = _mm_sha1msg2_epu32(m[(g + 1) & 3], m[g & 3]);
            // The round selector must be a compile-time constant, hence one call per group of 20
            // rounds.
            switch (g / 5) {
            case 0:
                abcd = _mm_sha1rnds4_epu32(abcd, cur, 0);
                break;
            case 1:
                abcd = _mm_sha1rnds4_epu32(abcd, cur, 1);
                break;
            case 2:
                abcd = _mm_sha1rnds4_epu32(abcd, cur, 2);
                break;
            default:
                abcd = _mm_sha1rnds4_epu32(abcd, cur, 3);
                break;
            }
            if (g >= 1 && g <= 16) m[(g + 3) & 3] = _mm_sha1msg1_epu32(m[(g + 3) & 3], m[g & 3]);
            if (g >= 2 && g <= 17) m[(g + 2) & 3] = _mm_xor_si128(m[(g + 2) & 3], m[g & 3]);
        }
        // Step 19 is odd, so the saved A for the final E is in e0.
        e0 = _mm_sha1nexte_epu32(e0, saveE);
        abcd = _mm_add_epi32(abcd, saveAbcd);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi8(abcd, reverse));
    ZStoreBe32(state + 16, static_cast<uint32_t>(_mm_extract_epi32(e0, 3)));
}
