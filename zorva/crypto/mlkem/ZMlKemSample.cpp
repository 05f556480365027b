/*
 * Expands short seeds into polynomials with SHAKE. Matrix entries are drawn uniformly by
 * discarding values that are too large, so they take a variable amount of output; noise
 * polynomials use a fixed 128 bytes and the same steps for any seed. The index or counter bytes
 * appended to the seed keep the outputs apart.
 */
#include "ZMlKemSample.h"

#include "ZKeccak.h"
#include "ZSecureZero.h"
#include "ZSha3.h"

namespace ZMlKem768 {

void SampleNtt(ZMlKemPoly* out, const uint8_t rho[32], uint8_t b1, uint8_t b2) {
    uint8_t input[34];
    for (int i = 0; i < 32; ++i)
        input[i] = rho[i];
    input[32] = b1;
    input[33] = b2;
    ZKeccak xof;
    ZKeccak::Init(&xof, ZKeccak::kShake128);
    ZKeccak::Absorb(&xof, input, sizeof input);
    // A block of 168 bytes is the SHAKE128 rate and divides by 3, so no triple spans two blocks;
    // it yields 112 candidates, so at least three blocks are needed.
    uint8_t block[168];
    int filled = 0;
    while (filled < 256) {
        ZKeccak::Squeeze(&xof, block, sizeof block);
        for (int i = 0; i + 3 <= int(sizeof block) && filled < 256; i += 3) {
            const int d1 = block[i] | ((block[i + 1] & 15) << 8);
            const int d2 = (block[i + 1] >> 4) | (block[i + 2] << 4);
            if (d1 < kQ) out->c[filled++] = int16_t(d1);
            // The first candidate may have taken the last slot, so the count is tested again.
            if (d2 < kQ && filled < 256) out->c[filled++] = int16_t(d2);
        }
    }
    ZKeccak::Wipe(&xof);
}

void SamplePolyCbd(ZMlKemPoly* out, const uint8_t seed[32], uint8_t n) {
    uint8_t input[33];
    for (int i = 0; i < 32; ++i)
        input[i] = seed[i];
    input[32] = n;
    uint8_t bytes[128];
    ZSha3::Shake256(input, sizeof input, bytes, sizeof bytes);
    for (int t = 0; t < 32; ++t) {
        const uint32_t w = uint32_t(bytes[4 * t]) | uint32_t(bytes[4 * t + 1]) << 8 |
                           uint32_t(bytes[4 * t + 2]) << 16 | uint32_t(bytes[4 * t + 3]) << 24;
        // Adds neighbouring bits in parallel, leaving a sum of 0 to 2 in each two-bit field. The
        // low nibble 0111 gives a = 2 and b = 1, so the coefficient is 1.
        const uint32_t pairs = (w & 0x55555555u) + ((w >> 1) & 0x55555555u);
        for (int j = 0; j < 8; ++j) {
            const int32_t a = int32_t((pairs >> (4 * j)) & 3);
            const int32_t b = int32_t((pairs >> (4 * j + 2)) & 3);
            // The difference lies between -2 and 2, and Reduce makes it canonical, so -1 becomes
            // 3328.
            out->c[8 * t + j] = Reduce(a - b);
        }
    }
    ZSecureZero(input, sizeof input);
    ZSecureZero(bytes, sizeof bytes);
}

} // namespace ZMlKem768
