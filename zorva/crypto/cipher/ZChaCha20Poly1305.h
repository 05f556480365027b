// The ChaCha20-Poly1305 AEAD of RFC 8439: 32-byte key, 12-byte nonce,
// 16-byte tag.
//
// One-shot functions: each call derives its one-time Poly1305 key from block
// 0, encrypts from block 1 on and wipes every copy of key material before it
// returns. Lengths are signed 32-bit. Output may be written in place over the
// input (same start address); any other overlap is refused.
//
// From 1 KiB on, with AVX2, both go in one pass: Poly1305 on the scalar
// units hashes each 512-byte chunk of ciphertext inside the vector rounds
// that make keystream. Open then holds the keystream in `out` until the
// tag is accepted (in place it hashes everything first, as shorter
// messages do).
#pragma once

#include "ZPoly1305.h"

#include <cstdint>

namespace ZChaCha20Poly1305 {

// Encrypts into `out` and writes the tag. Every failure leaves an all-zero
// tag: a null key or nonce, negative lengths, null additional data with a
// positive length, and when length > 0 a null plaintext or `out`, or an
// `out` that overlaps an input other than exactly in place. Nothing at all
// is written when `tag` is null.
void Seal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, int32_t aadLength,
          const uint8_t* plaintext, int32_t length, uint8_t* out, uint8_t tag[16]);

// Checks the tag in constant time, then decrypts. False on any bad argument
// or a mismatch; `out` is zeroed then (in place too), except when it is null
// or overlaps the ciphertext other than exactly in place. With length 0 and
// a good tag it is true without touching `out`.
bool Open(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, int32_t aadLength,
          const uint8_t* ciphertext, int32_t length, const uint8_t tag[16], uint8_t* out);

// The Poly1305 key: the first 32 bytes of ChaCha20 block 0.
void PolyKey(const uint8_t key[32], const uint8_t nonce[12], uint8_t out[32]);
// Feeds aad || pad16 || ciphertext || pad16 || le64(aadLength) || le64(length).
void MacPayload(ZPoly1305* st, const uint8_t* aad, int32_t aadLength, const uint8_t* ciphertext,
                int32_t length);

} // namespace ZChaCha20Poly1305
