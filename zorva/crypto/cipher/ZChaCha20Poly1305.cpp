// ChaCha20-Poly1305 seal and open.
#include "ZChaCha20Poly1305.h"

#include "ZChaCha20.h"
#include "ZChaCha20Poly1305Parts.h"
#include "ZCpu.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

// Null additional data is fine when its length is 0. The data pointers are left to Seal and Open,
// which need them only when length > 0.
bool BadArguments(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, int32_t aadLength,
                  int32_t length) {
    return key == nullptr || nonce == nullptr || aadLength < 0 || length < 0 ||
           (aad == nullptr && aadLength > 0);
}

// `out` may coincide exactly with `in` but must not touch the other inputs or the tag: Seal writes
// `out` before ComputeTag reads the key, nonce and additional data, and the one-pass Open fills it
// before comparing the tag.
bool OutputClashes(const uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key,
                   const uint8_t* nonce, const uint8_t* aad, int32_t aadLength,
                   const uint8_t* tag) {
    return ZMemOverlapsElsewhere(out, in, length) || ZMemOverlaps(out, length, key, 32) ||
           ZMemOverlaps(out, length, nonce, 12) || ZMemOverlaps(out, length, aad, aadLength) ||
           ZMemOverlaps(out, length, tag, 16);
}

// The MAC covers ciphertext, so Seal calls this after encrypting and Open before decrypting.
void ComputeTag(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad,
                int32_t aadLength, const uint8_t* ciphertext, int32_t length, uint8_t tag[16]) {
    uint8_t oneTimeKey[32];
    ZChaCha20Poly1305::PolyKey(key, nonce, oneTimeKey);
    ZPoly1305 st;
    ZPoly1305::Init(&st, oneTimeKey);
    ZChaCha20Poly1305::MacPayload(&st, aad, aadLength, ciphertext, length);
    ZPoly1305::Final(&st, tag);
    ZPoly1305::Wipe(&st);
    ZSecureZero(oneTimeKey, sizeof oneTimeKey);
}

} // namespace

void ZChaCha20Poly1305::PolyKey(const uint8_t key[32], const uint8_t nonce[12], uint8_t out[32]) {
    uint8_t block[64];
    // Block 0 is reserved for this key, which is why data is encrypted from counter 1; reusing
    // block 0 for data would expose the MAC key.
    ZChaCha20::Block(key, nonce, 0, block);
    memcpy(out, block, 32);
    ZSecureZero(block, sizeof block);
}

void ZChaCha20Poly1305Parts::FeedPadded(ZPoly1305* st, const uint8_t* data, int32_t length) {
    static const uint8_t kZeros[16] = {};
    if (length <= 0) return;
    ZPoly1305::Update(st, data, length);
    // 20 bytes get 12 zeros, while a multiple of 16 gets none, so the next part starts on a block
    // boundary.
    if (length % 16 != 0) ZPoly1305::Update(st, kZeros, 16 - length % 16);
}

void ZChaCha20Poly1305Parts::FeedLengths(ZPoly1305* st, int32_t aadLength, int32_t length) {
    uint8_t lengths[16];
    // Both lengths were checked to be non-negative. They go out as 8 little-endian bytes each: 300
    // becomes 2c 01 and six zeros.
    uint64_t values[2] = {(uint64_t)(uint32_t)aadLength, (uint64_t)(uint32_t)length};
    for (int i = 0; i < 2; i++)
        for (int b = 0; b < 8; b++)
            lengths[8 * i + b] = (uint8_t)(values[i] >> (8 * b));
    ZPoly1305::Update(st, lengths, 16);
    ZSecureZero(lengths, sizeof lengths);
}

void ZChaCha20Poly1305::MacPayload(ZPoly1305* st, const uint8_t* aad, int32_t aadLength,
                                   const uint8_t* ciphertext, int32_t length) {
    ZChaCha20Poly1305Parts::FeedPadded(st, aad, aadLength);
    ZChaCha20Poly1305Parts::FeedPadded(st, ciphertext, length);
    // The lengths settle what zero padding leaves open: additional data of one zero byte and of
    // two zero bytes pad to the same 16 bytes.
    ZChaCha20Poly1305Parts::FeedLengths(st, aadLength, length);
}

void ZChaCha20Poly1305::Seal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad,
                             int32_t aadLength, const uint8_t* plaintext, int32_t length,
                             uint8_t* out, uint8_t tag[16]) {
    if (tag == nullptr) return;
    // Faults are gathered in a flag instead of returning at once, so that they share the exit that
    // zeroes the tag.
    bool bad = BadArguments(key, nonce, aad, aadLength, length);
    if (!bad && length > 0)
        bad = plaintext == nullptr || out == nullptr ||
              OutputClashes(out, plaintext, length, key, nonce, aad, aadLength, tag);
    // SealOnePass needs at least one whole 512-byte chunk, because it hashes the last chunk after
    // its loop; the threshold must not drop below that.
    if (!bad && length >= ZChaCha20Poly1305Parts::kOnePassMin && ZCpu::HasAvx2()) {
        ZChaCha20Poly1305Parts::SealOnePass(key, nonce, aad, aadLength, plaintext, length, out,
                                            tag);
        return;
    }
    // An empty message skips Xor and still gets a tag over the additional data and lengths.
    if (bad || (length > 0 && !ZChaCha20::Xor(key, nonce, 1, plaintext, length, out))) {
        ZSecureZero(tag, 16);
        return;
    }
    ComputeTag(key, nonce, aad, aadLength, out, length, tag);
}

bool ZChaCha20Poly1305::Open(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad,
                             int32_t aadLength, const uint8_t* ciphertext, int32_t length,
                             const uint8_t tag[16], uint8_t* out) {
    const bool canZero = out != nullptr && length > 0;
    if (BadArguments(key, nonce, aad, aadLength, length) || tag == nullptr ||
        (length > 0 && ciphertext == nullptr)) {
        if (canZero) ZSecureZero(out, (uint64_t)length);
        return false;
    }
    if (length > 0) {
        if (out == nullptr) return false;
        if (OutputClashes(out, ciphertext, length, key, nonce, aad, aadLength, tag)) {
            if (!ZMemOverlaps(out, length, ciphertext, length)) ZSecureZero(out, (uint64_t)length);
            return false;
        }
    }
    // In place the ciphertext must stay whole until the tag is checked.
    if (length >= ZChaCha20Poly1305Parts::kOnePassMin && out != ciphertext && ZCpu::HasAvx2())
        return ZChaCha20Poly1305Parts::OpenOnePass(key, nonce, aad, aadLength, ciphertext, length,
                                                   tag, out);
    uint8_t expected[16];
    // The whole ciphertext is authenticated before any plaintext is written, so a forged message
    // never reaches `out` in decrypted form.
    ComputeTag(key, nonce, aad, aadLength, ciphertext, length, expected);
    bool equal = ZPoly1305::TagEqual(expected, tag, 16);
    ZSecureZero(expected, sizeof expected);
    if (!equal) {
        // When working in place, this erases the caller's ciphertext as well.
        if (canZero) ZSecureZero(out, (uint64_t)length);
        return false;
    }
    // `out` may be null for an empty message, so nothing past this point may run.
    if (length == 0) return true;
    // A signed 32-bit length spans at most 2^25 blocks, so starting from 1 the counter cannot
    // overflow here.
    if (ZChaCha20::Xor(key, nonce, 1, ciphertext, length, out)) return true;
    ZSecureZero(out, (uint64_t)length);
    return false;
}
