// X25519 key agreement (RFC 7748) on little-endian 32-byte strings.
// Private values are clamped on every use into a private copy; the caller's
// buffer is never changed. Inputs: bit 255 of a u-coordinate is ignored and
// values from p up are read modulo p. Outputs are canonical.
#pragma once

#include <cstdint>

namespace ZX25519 {

// The RFC 7748 function itself. A null input zero-fills `out`; nothing
// happens when `out` is null. All-zero results are returned as they are.
void ScalarMult(const uint8_t* scalar, const uint8_t* u, uint8_t* out);
// out = X25519(priv, 9). Nothing happens when `out` is null; a null private
// value zero-fills it.
void PublicKey(const uint8_t* priv, uint8_t* out);
// out = X25519(priv, peer). False when `out` is null (nothing written), when
// an input is null, or when the result is all zero (a small-order peer
// value); in the last two cases `out` holds 32 zero bytes.
bool SharedSecret(const uint8_t* priv, const uint8_t* peer, uint8_t* out);

} // namespace ZX25519
