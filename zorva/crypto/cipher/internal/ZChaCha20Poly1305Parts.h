// The pieces Seal and Open are built from, shared by the one-pass path for
// long messages on processors with AVX2.
#pragma once

#include "ZPoly1305.h"

#include <cstdint>

namespace ZChaCha20Poly1305Parts {

// Updates with `length` bytes and then zeros up to a multiple of 16.
void FeedPadded(ZPoly1305* st, const uint8_t* data, int32_t length);
// The closing block: both lengths as 64-bit little-endian numbers.
void FeedLengths(ZPoly1305* st, int32_t aadLength, int32_t length);

// The one pass needs AVX2 and this many bytes.
constexpr int32_t kOnePassMin = 1024;

// Seal with the hashing of each 512-byte ciphertext chunk run beside the
// keystream of the next. Arguments checked by the caller; length >=
// kOnePassMin and the processor has AVX2.
void SealOnePass(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad,
                 int32_t aadLength, const uint8_t* plaintext, int32_t length, uint8_t* out,
                 uint8_t tag[16]);
// Open that hashes each ciphertext chunk while its keystream goes to `out`,
// and XORs the ciphertext in only once the tag is accepted; on a mismatch
// `out` is zeroed. As SealOnePass, and `out` is not `ciphertext`.
bool OpenOnePass(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad,
                 int32_t aadLength, const uint8_t* ciphertext, int32_t length,
                 const uint8_t tag[16], uint8_t* out);
// Its two halves. The first writes the tag the ciphertext should carry and
// the keystream of the whole 512-byte chunks to `out`; the second, once the
// tag is accepted, XORs the ciphertext into that and decrypts the tail
// (false only if the keystream is refused, which these lengths never are).
void OpenOnePassTag(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad,
                    int32_t aadLength, const uint8_t* ciphertext, int32_t length, uint8_t* out,
                    uint8_t expected[16]);
bool OpenOnePassReveal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* ciphertext,
                       int32_t length, uint8_t* out);

} // namespace ZChaCha20Poly1305Parts
