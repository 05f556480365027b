/*
 * Compresses runs of 64-byte blocks into a SHA-256 chaining value with plain integer arithmetic.
 * The big-endian state is loaded into host words once, carried from block to block in h, and
 * stored back after the last one. Each block takes 64 rounds, done as four passes over a 16-word
 * schedule that is overwritten as it goes.
 */
#include "ZSha256.h"
#include "ZSha256Constants.h"

#include "ZSecureZero.h"
#include "ZShaBytes.h"

namespace {

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t Rotr(uint32_t x, int n) {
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
        uint32_t t1 = h + Sigma1(e) + (g ^ (e & (f ^ g))) + kZSha256K[j + (i)] + (W);              \
        d += t1;                                                                                   \
        h = t1 + Sigma0(a) + ((a & b) | (c & (a | b)));                                            \
    } while (0)
// Each line shifts the arguments by one place, so the variable that just received the new h acts
// as a in the next round. The shift repeats every eight rounds, so after sixteen each name is back
// in its own role and the next pass can start from the same list.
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
// w[i] still holds the word from 16 rounds back, so += supplies that term; offsets 14, 9 and 1
// reach the words 2, 7 and 15 back. In round 18 (i = 2), (2 + 14) & 15 is 0, the word made in
// round 16, so i must rise in order.
#define ZSHA_NEXT(i)                                                                               \
    (w[i] += Small1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + Small0(w[((i) + 1) & 15]))
        int j = 0;
        ZSHA_PASS(ZSHA_LOAD);
        for (j = 16; j < 64; j += 16) {
            ZSHA_PASS(ZSHA_NEXT);
        }
#undef ZSHA_NEXT
#undef ZSHA_LOAD
#undef ZSHA_PASS
#undef ZSHA_ROUND
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    for (int i = 0; i < 8; ++i)
        ZStoreBe32(state + 4 * i, h[i]);
    ZSecureZero(w, sizeof w);
    ZSecureZero(h, sizeof h);
}
