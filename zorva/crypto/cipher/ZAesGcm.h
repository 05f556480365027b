// AES-GCM authenticated encryption (NIST SP 800-38D) with a 16-byte tag.
//
// One-shot functions: each call sets up the key, derives the hash key and
// the pre-counter block, processes its data and wipes everything before it
// returns. Lengths are signed 32-bit. Output may be written in place over the
// input (same start address); any other overlap of the output with an input
// is refused.
//
// On failure every output is zero-filled: a failed seal leaves an all-zero
// tag, a failed open an all-zero plaintext. Open compares the tag in constant
// time before it writes any plaintext.
#pragma once

#include "ZGhash.h"

#include <cstdint>

namespace ZAesGcm {

// Encrypts `length` bytes into `out` and writes the tag. False, with the tag
// zeroed (when not null), for a null key or IV, an IV length <= 0, a key
// length other than 16/24/32, negative lengths, null additional data with a
// positive length, a null plaintext or `out` when length > 0, or an `out`
// that overlaps an input other than exactly in place.
bool Seal(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength,
          const uint8_t* aad, int32_t aadLength, const uint8_t* plaintext, int32_t length,
          uint8_t* out, uint8_t tag[16]);

// Checks the tag, then decrypts. False on any bad argument or a tag mismatch;
// `out` is then zeroed (an in-place call loses its ciphertext) unless it is
// null or overlaps the ciphertext other than exactly in place.
bool Open(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength,
          const uint8_t* aad, int32_t aadLength, const uint8_t* ciphertext, int32_t length,
          const uint8_t tag[16], uint8_t* out);

// The record-layer forms: 16- or 32-byte key and a 12-byte IV.
bool Seal128(const uint8_t key[16], const uint8_t iv[12], const uint8_t* aad, int32_t aadLength,
             const uint8_t* plaintext, int32_t length, uint8_t* out, uint8_t tag[16]);
bool Seal256(const uint8_t key[32], const uint8_t iv[12], const uint8_t* aad, int32_t aadLength,
             const uint8_t* plaintext, int32_t length, uint8_t* out, uint8_t tag[16]);
bool Open128(const uint8_t key[16], const uint8_t iv[12], const uint8_t* aad, int32_t aadLength,
             const uint8_t* ciphertext, int32_t length, const uint8_t tag[16], uint8_t* out);
bool Open256(const uint8_t key[32], const uint8_t iv[12], const uint8_t* aad, int32_t aadLength,
             const uint8_t* ciphertext, int32_t length, const uint8_t tag[16], uint8_t* out);

// J0: IV || 00000001 for a 12-byte IV, else GHASH(IV padded || 0^64 || [bits]64).
void DeriveJ0(const uint8_t* iv, int32_t ivLength, const uint8_t H[16],
              const uint8_t table[ZGhash::kClmulTableSize], uint8_t backend, uint8_t out[16]);

} // namespace ZAesGcm
