// ChaCha20-Poly1305 in one pass: the scalar Poly1305 of a 512-byte chunk
// runs inside the AVX2 rounds of another, so hashing takes the integer
// ports while the vector ports make keystream.
#include "ZChaCha20.h"
#include "ZChaCha20Avx2Kernel.h"
#include "ZChaCha20Poly1305.h"
#include "ZChaCha20Poly1305Parts.h"
#include "ZPoly1305Radix64.h"
#include "ZSecureZero.h"
#include "ZStackWipe.h"

namespace {

namespace K = ZChaCha20Avx2Kernel;
using ZChaCha20Poly1305Parts::FeedLengths;
using ZChaCha20Poly1305Parts::FeedPadded;

// Eight blocks from `counter` into `out` (XORed with `in` when kXor), with
// the 32 Poly1305 blocks of `hash` (512 bytes, or none when null) spread
// evenly over the twenty half rounds, one or two after each.
template <bool kXor>
Z_AVX2_INLINE void Chunk(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                         uint8_t* out, const uint8_t* hash, ZPoly1305Radix64* p) {
    __m256i a[4], b[4], d[4];
    alignas(32) __m256i pc[4];
    K::Load(state, counter, a, b, d, pc);
    if (hash == nullptr) {
        K::Rounds(a, b, d, pc, [](int) {});
    } else {
        K::Rounds(
            a, b, d, pc, [&](int i) __attribute__((always_inline)) {
                for (int j = 8 * i / 5; j < 8 * (i + 1) / 5; j++)
                    ZPoly1305Radix64::Block(p, hash + 16 * j);
            });
    }
    K::Finish<kXor>(state, counter, a, b, d, pc, in, out);
}

// Encrypts chunk i while hashing the ciphertext of chunk i - 1; the last
// chunk is hashed alone. Not inlined: its spills stay in its own frame,
// which the caller wipes.
__attribute__((noinline)) Z_AVX2 void SealChunks(const uint32_t state[16], uint32_t counter,
                                                 const uint8_t* in, uint8_t* out, int32_t chunks,
                                                 ZPoly1305Radix64* hash) {
    ZPoly1305Radix64 p = *hash;
    for (int32_t i = 0; i < chunks; i++) {
        const int32_t at = 512 * i;
        Chunk<true>(state, counter + 8 * (uint32_t)i, in + at, out + at,
                    i > 0 ? out + at - 512 : nullptr, &p);
    }
    const uint8_t* last = out + 512 * (chunks - 1);
    for (int j = 0; j < 32; j++)
        ZPoly1305Radix64::Block(&p, last + 16 * j);
    *hash = p;
    ZPoly1305Radix64::Wipe(&p);
}

// Hashes every ciphertext chunk while the keystream for it goes to `out`.
__attribute__((noinline)) Z_AVX2 void HashChunks(const uint32_t state[16], uint32_t counter,
                                                 const uint8_t* ciphertext, uint8_t* out,
                                                 int32_t chunks, ZPoly1305Radix64* hash) {
    ZPoly1305Radix64 p = *hash;
    for (int32_t i = 0; i < chunks; i++) {
        const int32_t at = 512 * i;
        Chunk<false>(state, counter + 8 * (uint32_t)i, ciphertext + at, out + at, ciphertext + at,
                     &p);
    }
    *hash = p;
    ZPoly1305Radix64::Wipe(&p);
}

Z_AVX2 void XorInto(uint8_t* out, const uint8_t* in, int32_t length) {
    for (int32_t i = 0; i < length; i += 32) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(out + i));
        v = _mm256_xor_si256(v, _mm256_loadu_si256((const __m256i*)(in + i)));
        _mm256_storeu_si256((__m256i*)(out + i), v);
    }
}

// The one-time key and the MAC over the additional data; `state` for the
// keystream from block 1.
void Begin(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, int32_t aadLength,
           ZPoly1305* st, uint32_t state[16]) {
    uint8_t oneTimeKey[32];
    ZChaCha20Poly1305::PolyKey(key, nonce, oneTimeKey);
    ZPoly1305::Init(st, oneTimeKey);
    ZSecureZero(oneTimeKey, sizeof oneTimeKey);
    FeedPadded(st, aad, aadLength);
    ZChaCha20::InitState(state, key, nonce, 1);
}

using ChunkRun = void (*)(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                          uint8_t* out, int32_t chunks, ZPoly1305Radix64* hash);

// Runs the whole chunks with the MAC carried in `st`, then wipes what the
// chunks left on the stack and the keystream state.
void RunChunks(ChunkRun run, ZPoly1305* st, uint32_t state[16], const uint8_t* in, uint8_t* out,
               int32_t chunks) {
    ZPoly1305Radix64 p;
    ZPoly1305Radix64::Load(&p, st);
    run(state, 1, in, out, chunks, &p);
    ZWipeStackBelow();
    ZPoly1305Radix64::Store(&p, st);
    ZPoly1305Radix64::Wipe(&p);
    ZSecureZero(state, 16 * sizeof(uint32_t));
}

} // namespace

void ZChaCha20Poly1305Parts::SealOnePass(const uint8_t key[32], const uint8_t nonce[12],
                                         const uint8_t* aad, int32_t aadLength,
                                         const uint8_t* plaintext, int32_t length, uint8_t* out,
                                         uint8_t tag[16]) {
    ZPoly1305 st;
    uint32_t state[16];
    Begin(key, nonce, aad, aadLength, &st, state);
    const int32_t chunks = length / 512, done = 512 * chunks;
    const uint32_t next = 1 + 8 * (uint32_t)chunks;
    RunChunks(SealChunks, &st, state, plaintext, out, chunks);
    if (done < length &&
        !ZChaCha20::Xor(key, nonce, next, plaintext + done, length - done, out + done)) {
        ZPoly1305::Wipe(&st);
        ZSecureZero(tag, 16);
        return;
    }
    FeedPadded(&st, out + done, length - done);
    FeedLengths(&st, aadLength, length);
    ZPoly1305::Final(&st, tag);
    ZPoly1305::Wipe(&st);
}

void ZChaCha20Poly1305Parts::OpenOnePassTag(const uint8_t key[32], const uint8_t nonce[12],
                                            const uint8_t* aad, int32_t aadLength,
                                            const uint8_t* ciphertext, int32_t length, uint8_t* out,
                                            uint8_t expected[16]) {
    ZPoly1305 st;
    uint32_t state[16];
    Begin(key, nonce, aad, aadLength, &st, state);
    const int32_t chunks = length / 512, done = 512 * chunks;
    RunChunks(HashChunks, &st, state, ciphertext, out, chunks);
    FeedPadded(&st, ciphertext + done, length - done);
    FeedLengths(&st, aadLength, length);
    ZPoly1305::Final(&st, expected);
    ZPoly1305::Wipe(&st);
}

bool ZChaCha20Poly1305Parts::OpenOnePassReveal(const uint8_t key[32], const uint8_t nonce[12],
                                               const uint8_t* ciphertext, int32_t length,
                                               uint8_t* out) {
    const int32_t chunks = length / 512, done = 512 * chunks;
    XorInto(out, ciphertext, done);
    return done == length || ZChaCha20::Xor(key, nonce, 1 + 8 * (uint32_t)chunks, ciphertext + done,
                                            length - done, out + done);
}

bool ZChaCha20Poly1305Parts::OpenOnePass(const uint8_t key[32], const uint8_t nonce[12],
                                         const uint8_t* aad, int32_t aadLength,
                                         const uint8_t* ciphertext, int32_t length,
                                         const uint8_t tag[16], uint8_t* out) {
    uint8_t expected[16];
    OpenOnePassTag(key, nonce, aad, aadLength, ciphertext, length, out, expected);
    const bool equal = ZPoly1305::TagEqual(expected, tag, 16);
    ZSecureZero(expected, sizeof expected);
    if (equal && OpenOnePassReveal(key, nonce, ciphertext, length, out)) return true;
    ZSecureZero(out, (uint64_t)length);
    return false;
}
