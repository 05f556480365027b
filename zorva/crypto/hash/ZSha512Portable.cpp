/*
 * Compresses 128-byte blocks into eight 64-bit chaining words using ordinary integer operations.
 * For each block, working copies of the state go through 80 rounds: the first pass reads the
 * sixteen message words, four more derive the rest in the same array, and the copies are then
 * added back. The caller's state is updated after each block, so consecutive calls continue one
 * chain.
 */
#include "ZSha512.h"

#include "ZSecureZero.h"
#include "ZShaBytes.h"

namespace {

// One constant per round, picked by j + (i): the first pass takes entries 0 to 15, the last 64 to
// 79. Their order is part of the hash.
constexpr uint64_t kK[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

// n must be 1 to 63, since a shift by 64 is undefined for this type; the functions below pass 1 to
// 61.
inline uint64_t Rotr(uint64_t x, int n) {
    return (x >> n) | (x << (64 - n));
}
inline uint64_t Sigma0(uint64_t x) {
    return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39);
}
inline uint64_t Sigma1(uint64_t x) {
    return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41);
}
// The third term drops bits instead of rotating them, unlike in Sigma0 and Sigma1.
inline uint64_t Small0(uint64_t x) {
    return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7);
}
inline uint64_t Small1(uint64_t x) {
    return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6);
}

} // namespace

void ZSha512::CompressBlocksPortable(const uint8_t* blocks, size_t count, uint64_t state[8]) {
    if (blocks == nullptr || state == nullptr) return;
    uint64_t w[16];
    // An alias, not a copy: the state words are already in host order, so nothing has to be
    // converted on the way in or out.
    uint64_t* h = state;

    for (; count > 0; --count, blocks += 128) {
        uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // Sixteen rounds per pass with the variables renamed instead of
        // moved; the first pass loads the words, the later ones extend the
        // schedule in place.
#define ZSHA_ROUND(a, b, c, d, e, f, g, h, i, W)                                                   \
    do {                                                                                           \
        uint64_t t1 = h + Sigma1(e) + (g ^ (e & (f ^ g))) + kK[j + (i)] + (W);                     \
        d += t1;                                                                                   \
        h = t1 + Sigma0(a) + ((a & b) | (c & (a | b)));                                            \
    } while (0)
// After round 0 the new leading value sits in hh, so round 1 names hh first. Sixteen rounds turn
// the names full circle twice and end with a to hh in their own roles, as the addition after the
// passes needs.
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
#define ZSHA_LOAD(i) (w[i] = ZLoadBe64(blocks + 8 * (i)))
// Word t is word t-16 plus Small1 of t-2, word t-7 and Small0 of t-15, with slots taken modulo 16.
// Round 17 (i = 1) reads slots 15, 10 and 2 and overwrites slot 1, which still held word 1. Each
// expansion changes w, so ZSHA_ROUND must use W exactly once.
#define ZSHA_NEXT(i)                                                                               \
    (w[i] += Small1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + Small0(w[((i) + 1) & 15]))
        int j = 0;
        ZSHA_PASS(ZSHA_LOAD);
        // The round macro reads j as the index of the pass's first round: 16, 32, 48, then 64.
        for (j = 16; j < 80; j += 16) {
            ZSHA_PASS(ZSHA_NEXT);
        }
#undef ZSHA_NEXT
#undef ZSHA_LOAD
#undef ZSHA_PASS
#undef ZSHA_ROUND
        // The rounds alone can be run backwards for a known block; adding the earlier state
        // prevents that.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }

    ZSecureZero(w, sizeof w);
}
