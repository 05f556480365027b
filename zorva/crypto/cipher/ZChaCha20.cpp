// ChaCha20 dispatch, the block function and the one-block-per-step path.
#include "ZChaCha20.h"

#include "ZChaCha20Checks.h"
#include "ZCpu.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

// Assembling the value byte by byte gives little-endian order on any host and needs no alignment:
// 01 02 03 04 loads as 0x04030201.
inline uint32_t Load32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 16, 12, 8 and 7.
inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Each step reads what the one before it wrote, so the order is fixed. The additions wrap modulo
// 2^32.
inline void QuarterRound(uint32_t* x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] = Rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = Rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = Rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = Rotl(x[b] ^ x[c], 7);
}

} // namespace

void ZChaCha20::InitState(uint32_t state[16], const uint8_t key[32], const uint8_t nonce[12],
                          uint32_t counter) {
    state[0] = 0x61707865;
    state[1] = 0x3320646e;
    state[2] = 0x79622d32;
    state[3] = 0x6b206574;
    for (int i = 0; i < 8; i++)
        state[4 + i] = Load32(key + 4 * i);
    state[12] = counter;
    for (int i = 0; i < 3; i++)
        state[13 + i] = Load32(nonce + 4 * i);
}

void ZChaCha20::Rounds(const uint32_t state[16], uint32_t out[16]) {
    uint32_t x[16];
    memcpy(x, state, sizeof x);
    // Each pass is two rounds, first the four columns and then the four diagonals, so ten passes
    // make 20 rounds.
    for (int i = 0; i < 10; i++) {
        QuarterRound(x, 0, 4, 8, 12);
        QuarterRound(x, 1, 5, 9, 13);
        QuarterRound(x, 2, 6, 10, 14);
        QuarterRound(x, 3, 7, 11, 15);
        QuarterRound(x, 0, 5, 10, 15);
        QuarterRound(x, 1, 6, 11, 12);
        QuarterRound(x, 2, 7, 8, 13);
        QuarterRound(x, 3, 4, 9, 14);
    }
    // Without this addition the rounds could be run backwards from the output to recover the key.
    // `state` itself stays unchanged, so XorPortable can reuse it for the next block.
    for (int i = 0; i < 16; i++)
        out[i] = x[i] + state[i];
    ZSecureZero(x, sizeof x);
}

void ZChaCha20::Block(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                      uint8_t out[64]) {
    if (out == nullptr) return;
    if (key == nullptr || nonce == nullptr) {
        memset(out, 0, 64);
        return;
    }
    uint32_t state[16], words[16];
    InitState(state, key, nonce, counter);
    Rounds(state, words);
    for (int i = 0; i < 16; i++)
        Store32(out + 4 * i, words[i]);
    ZSecureZero(state, sizeof state);
    ZSecureZero(words, sizeof words);
}

void ZChaCha20::XorPortable(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                            const uint8_t* in, int32_t length, uint8_t* out) {
    uint32_t state[16], words[16];
    uint8_t ks[64];
    InitState(state, key, nonce, counter);
    for (int32_t done = 0; done < length; done += 64) {
        Rounds(state, words);
        for (int i = 0; i < 16; i++)
            Store32(ks + 4 * i, words[i]);
        // The last block may be short: 100 bytes take 64 and then 36, and the rest of that
        // keystream is thrown away.
        int32_t n = length - done < 64 ? length - done : 64;
        for (int32_t i = 0; i < n; i++)
            out[done + i] = in[done + i] ^ ks[i];
        // Only the counter word changes between blocks; Xor has already ruled out a wrap within
        // the message.
        state[12]++;
    }
    ZSecureZero(state, sizeof state);
    ZSecureZero(words, sizeof words);
    ZSecureZero(ks, sizeof ks);
}

bool ZChaCha20::Xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                    const uint8_t* in, int32_t length, uint8_t* out) {
    if (key == nullptr || nonce == nullptr || length < 0) return false;
    if (length == 0) return true;
    // This comes before the counter check because that failure zeroes `out`, which must by then be
    // known to be non-null and not partly overlapping `in`.
    if (in == nullptr || out == nullptr || ZMemOverlapsElsewhere(out, in, length)) return false;
    if (ZChaCha20Checks::CounterOverflows(counter, length)) {
        ZSecureZero(out, (uint64_t)length);
        return false;
    }
    // With both extensions present, 300 bytes take the SSSE3 path and 600 the AVX2 path, which
    // does one 512-byte chunk and hands the other 88 bytes to XorSsse3.
    if (length < 256)
        XorPortable(key, nonce, counter, in, length, out);
    else if (length >= 512 && ZCpu::HasAvx2())
        XorAvx2(key, nonce, counter, in, length, out);
    else if (ZCpu::HasSsse3())
        XorSsse3(key, nonce, counter, in, length, out);
    else
        XorPortable(key, nonce, counter, in, length, out);
    // The vector paths return nothing, so a refusal has to be caught by the checks above to be
    // reported.
    return true;
}
