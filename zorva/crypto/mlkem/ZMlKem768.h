// ML-KEM-768 key generation and decapsulation (FIPS 203, k = 3). This side
// is a TLS client only: it makes key pairs and decapsulates; encryption
// exists solely for the re-encryption check inside decapsulation.
//
// All work stays on the caller's stack, secrets are wiped before return, and
// nothing branches on or indexes by secret data.
#pragma once

#include <cstdint>

namespace ZMlKem768 {

inline constexpr int kSeedBytes = 32;
inline constexpr int kEncapsKeyBytes = 1184;
inline constexpr int kDecapsKeyBytes = 2400; // s-hat, ek, H(ek), z
inline constexpr int kCiphertextBytes = 1088;
inline constexpr int kSharedSecretBytes = 32;

// ek and dk from the seeds d and z. With a missing argument, ek and dk are
// zero-filled (where they do not overlap d or z) and the result is false;
// overlapping ek and dk are refused with nothing written.
bool KeyGen(const uint8_t* d, const uint8_t* z, uint8_t* ek, uint8_t* dk);

// K from dk and the ciphertext c. A ciphertext that does not re-encrypt to
// itself is implicit rejection, not an error: K = SHAKE256(z || c) and true.
// False, with K zeroed, when dk or c is missing, dk's embedded ek holds a
// value of q or above, or its stored H(ek) is wrong. False with K untouched
// when K is null or overlaps dk or c.
bool Decaps(const uint8_t* dk, const uint8_t* c, uint8_t* K);

// The two operations above, with their argument checks.
bool KeyGenInternal(const uint8_t* d, const uint8_t* z, uint8_t* ek, uint8_t* dk);
bool DecapsInternal(const uint8_t* dk, const uint8_t* c, uint8_t* K);

} // namespace ZMlKem768
