// The group arithmetic behind Ed25519: points of edwards25519 in extended
// coordinates and scalars modulo the group order L.
#pragma once

#include <cstdint>

#include "ZFe25519.h"

// x = X/Z, y = Y/Z, x*y = T/Z; the identity is (0, 1, 1, 0).
struct ZEd25519Point {
    ZFe25519 X, Y, Z, T;
};

namespace ZEd25519 {

void PointIdentity(ZEd25519Point& out);
// Unified addition (valid for doubling and the identity); out may alias.
void PointAdd(ZEd25519Point& out, const ZEd25519Point& p, const ZEd25519Point& q);
void PointDouble(ZEd25519Point& out, const ZEd25519Point& p);

// [s]B in constant time; s is 32 little-endian bytes.
void ScalarMultBase(ZEd25519Point& out, const uint8_t s[32]);
// [a]B + [b]P; variable time, for public scalars only.
void DoubleScalarMultVartime(ZEd25519Point& out, const uint8_t a[32], const uint8_t b[32],
                             const ZEd25519Point& p);

void PointEncode(uint8_t out[32], const ZEd25519Point& p);
// Decodes and negates (-P), rejecting y >= p, non-squares and x = 0 with the
// sign bit set. The y range check runs in variable time (public input).
bool PointDecodeNegated(ZEd25519Point& out, const uint8_t in[32]);
// [8]P is the identity.
bool HasSmallOrder(const ZEd25519Point& p);

// 64 signed radix-2^8 limbs modulo L into 32 little-endian bytes; x is
// consumed (left in an unspecified state).
void ReduceModL(uint8_t out[32], int64_t x[64]);

} // namespace ZEd25519
