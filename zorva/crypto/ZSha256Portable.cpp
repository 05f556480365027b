/*
 * Advances a SHA-256 state over whole 64-byte blocks in plain C++, without special processor
 * instructions. The state is held by the caller as 32 big-endian bytes: it is decoded into eight
 * words, each block is mixed in by 64 rounds, and the words are encoded back after the last block,
 * so calls can be chained on one buffer. Padding and the message length are not handled here. The
 * rounds are macros that share the schedule w, the working variables and the base index j by name.
 */
#include "ZSha256.h"

#include "ZSecureZero.h"
#include "ZShaBytes.h"

namespace {

constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t Rotr(uint32_t x, int n) {
    // n must lie in 1..31; with 0 the left shift would be by 32, which is undefined for a 32-bit
    // value.
    return (x >> n) | (x << (32 - n));
}
inline uint32_t Sigma0(uint32_t x) {
    return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22);
}
inline uint32_t Sigma1(uint32_t x) {
    return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25);
}
inline uint32_t Small0(uint32_t x) {
    return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3);
}
inline uint32_t Small1(uint32_t x) {
    return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10);
}

} // namespace

void ZSha256::CompressBlocksPortable(const uint8_t* blocks, size_t count, uint8_t state[32]) {
    // On a null pointer the state is left as it was, and the caller gets no sign of it.
    if (blocks == nullptr || state == nullptr) return;
    uint32_t w[16];
    uint32_t h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = ZLoadBe32(state + 4 * i);
    for (; count > 0; --count, blocks += 64) {
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // Sixteen rounds per pass with the variables renamed instead of
        // moved; the first pass loads the words, the later ones extend the
        // schedule in place.
#define ZSHA_ROUND(a, b, c, d, e, f, g, h, i, W)                                                   \
    do {                                                                                           \
        uint32_t t1 = h + Sigma1(e) + (g ^ (e & (f ^ g))) + kK[j + (i)] + (W);                     \
        d += t1;                                                                                   \
        h = t1 + Sigma0(a) + ((a & b) | (c & (a | b)));                                            \
    } while (0)
#define ZSHA_PASS(W)                                                                               \
    ZSHA_ROUND(a, b, c, d, e, f, g, hh, 0, W(0));                                                  \
    ZSHA_ROUND(hh, a, b, c, d, e, f, g, 1, W(1));                                                  \
    ZSHA_ROUND(g, hh, a, b, c, d, e, f, 2, W(2));                                                  \
    ZSHA_ROUND(f, g, hh, a, b, c, d, e, 3, W(3));                                                  \
    ZSHA_ROUND(e, f, g, hh, a, b, c, d, 4, W(4));                                                  \
    ZSHA_ROUND(d, e, f, g, hh, a, b, c, 5, W(5));                                                  \
    ZSHA_ROUND(c, d, e, f, g, hh, a, b, 6, W(6));                                                  \
    ZSHA_ROUND(b, c, d, e, f, g, hh, a, 7, W(7));                                                  \
    ZSHA_ROUND(a, b, c, d, e, f, g, hh, 8, W(8));                                                  \
    ZSHA_ROUND(hh, a, b, c, d, e, f, g, 9, W(9));                                                  \
    ZSHA_ROUND(g, hh, a, b, c, d, e, f, 10, W(10));                                                \
    ZSHA_ROUND(f, g, hh, a, b, c, d, e, 11, W(11));                                                \
    ZSHA_ROUND(e, f, g, hh, a, b, c, d, 12, W(12));                                                \
    ZSHA_ROUND(d, e, f, g, hh, a, b, c, 13, W(13));                                                \
    ZSHA_ROUND(c, d, e, f, g, hh, a, b, 14, W(14));                                                \
    ZSHA_ROUND(b, c, d, e, f, g, hh, a, 15, W(15))
#define ZSHA_LOAD(i) (w[i] = ZLoadBe32(blocks + 4 * (i)))
// Before the update w[i] still holds the word from 16 rounds ago, and offsets 14, 9 and 1 reach
// those from 2, 7 and 15 rounds ago. For round 16, i is 0 and the inputs are w[14], w[9], w[1] and
// the old w[0]. The expression changes w[i], so a round must evaluate its W argument exactly once.
#define ZSHA_NEXT(i)                                                                               \
    (w[i] += Small1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + Small0(w[((i) + 1) & 15]))
        // ZSHA_ROUND reads j for the constant index j + i, so it must be 0 for the loading pass
        // and then 16, 32 and 48.
        int j = 0;
        ZSHA_PASS(ZSHA_LOAD);
        for (j = 16; j < 64; j += 16) {
            ZSHA_PASS(ZSHA_NEXT);
        }
#undef ZSHA_NEXT
#undef ZSHA_LOAD
#undef ZSHA_PASS
#undef ZSHA_ROUND
        // Adding the block's starting state is part of the compression; h then serves as the
        // starting state of the next block.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    for (int i = 0; i < 8; ++i)
        ZStoreBe32(state + 4 * i, h[i]);
    // w holds message words and h the chaining state, so neither is left behind on the stack.
    ZSecureZero(w, sizeof w);
    ZSecureZero(h, sizeof h);
}
