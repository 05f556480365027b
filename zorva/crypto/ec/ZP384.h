// NIST P-384 (secp384r1): public keys, ECDH and ECDSA with RFC 6979 nonces.
// Byte strings are big-endian and fixed width: private key 48 bytes (valid
// when 1 <= d <= n - 1), public key x || y in 96 bytes (no 0x04 prefix),
// shared secret the 48-byte x-coordinate, signature r || s in 96 bytes.
// Hashes of any length are fitted to 48 bytes: shorter ones are left-padded
// with zeros, longer ones keep their leading 48 bytes.
// Every failure zero-fills an output whose pointer is valid.
#pragma once

#include <cstdint>

namespace ZP384 {

// out = d * G. False when `out` is null (nothing written), or when d is null
// or out of range (`out` zeroed).
bool PublicKey(const uint8_t* priv, uint8_t* out);
// out = x(d * Q). False when `out` is null; false with `out` zeroed when an
// input is null, d is out of range, Q is not a point of the curve with both
// coordinates below p, or d * Q is the point at infinity.
bool Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out);

// SignHash over a 48-byte hash without hedging; a null hash fails.
bool Sign(const uint8_t* priv, const uint8_t* hash, uint8_t* out);
// Deterministic ECDSA (RFC 6979); a hedge flag whose low byte is non-zero
// mixes 32 fresh random bytes into every nonce. The hash may be null only
// when its length is 0.
bool SignHash(const uint8_t* priv, const uint8_t* hash, int32_t length, uint32_t hedge,
              uint8_t* out);

// VerifyHash over a 48-byte hash; a null hash gives false.
bool Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig);
// ECDSA verification; false for any bad argument or invalid signature.
bool VerifyHash(const uint8_t* pub, const uint8_t* hash, int32_t length, const uint8_t* sig);

} // namespace ZP384
