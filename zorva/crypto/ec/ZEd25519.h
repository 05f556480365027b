// Ed25519 signatures (RFC 8032): pure Ed25519, and Ed25519ctx / Ed25519ph
// through the dom2 prefix. Little-endian encodings as in the RFC: a key pair
// is the 32-byte seed followed by the 32-byte public key; a signature is
// R (32) || S (32).
//
// Flag: -1 pure Ed25519 (no prefix; context ignored); 1 Ed25519ph (the
// message is the 64-byte SHA-512 prehash); any other value Ed25519ctx. With a
// prefix the context is 0 to 255 bytes and may be null only when empty.
#pragma once

#include <cstdint>

namespace ZEd25519 {

// The public key of a 32-byte seed. Nothing happens when `out` is null; a
// null seed zero-fills `out`.
void PublicKeyFromSeed(const uint8_t* seed, uint8_t* out);

bool Sign(const uint8_t* keyPair, const uint8_t* msg, int32_t length, uint8_t* sig);
// False with nothing written when `sig` is null; false with 64 zero bytes
// for bad arguments, or when the stored public half does not belong to the
// seed (signing with a mismatched pair would leak the private scalar).
bool SignCtx(const uint8_t* keyPair, const uint8_t* msg, int32_t length, int32_t flag,
             const uint8_t* ctx, int32_t ctxLength, uint8_t* sig);

bool Verify(const uint8_t* pub, const uint8_t* msg, int32_t length, const uint8_t* sig);
// Strict verification: S below L, A and R canonical and not of small order,
// then the cofactorless equation [S]B = R + [k]A compared on encodings.
bool VerifyCtx(const uint8_t* pub, const uint8_t* msg, int32_t length, int32_t flag,
               const uint8_t* ctx, int32_t ctxLength, const uint8_t* sig);

// True when the 32-byte little-endian value is below the group order L;
// constant time.
bool IsCanonicalScalar(const uint8_t* s);

} // namespace ZEd25519
