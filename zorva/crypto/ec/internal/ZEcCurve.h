// Points on a short Weierstrass curve y^2 = x^3 - 3x + b over N-word
// Montgomery fields: complete projective formulas (Renes, Costello and
// Batina 2016, a = -3), so no input needs a special case and the
// constant-time scalar multiplication never branches on the point.
#pragma once

#include <cstdint>

#include "ZEcField.h"

template <int N>
struct ZEcCurve {
    ZEcModulus<N> p; // field prime
    ZEcModulus<N> n; // group order
    uint32_t b[N];   // b in Montgomery form
    uint32_t gx[N];  // base point, Montgomery form
    uint32_t gy[N];
    uint8_t order[72]; // n as big-endian bytes (first `bytes` used)
    int bytes;         // width of scalars, coordinates, r and s
    int nonceSelector; // hash of the nonce generator: 0 SHA-256, 1 SHA-384, 2 SHA-512
};

// Homogeneous projective (X : Y : Z), Montgomery form; identity (0 : 1 : 0).
template <int N>
struct ZEcPoint {
    uint32_t x[N];
    uint32_t y[N];
    uint32_t z[N];
};

namespace ZEcPoints {

template <int N>
void SetIdentity(ZEcPoint<N>& out, const ZEcCurve<N>& c);
// (x : y : 1) from affine coordinates in Montgomery form.
template <int N>
void FromAffine(ZEcPoint<N>& out, const uint32_t* x, const uint32_t* y, const ZEcCurve<N>& c);
// Complete addition and doubling; out may alias the inputs.
template <int N>
void Add(ZEcPoint<N>& out, const ZEcPoint<N>& a, const ZEcPoint<N>& b, const ZEcCurve<N>& c);
template <int N>
void Double(ZEcPoint<N>& out, const ZEcPoint<N>& a, const ZEcCurve<N>& c);

// k * P in constant time: 4-bit fixed windows, full-table reads, an addition
// in every window. k is N little-endian words.
template <int N>
void ScalarMult(ZEcPoint<N>& out, const uint32_t* k, const ZEcPoint<N>& p, const ZEcCurve<N>& c);
// k * G, the same point as ScalarMult from G, in constant time; on P-256
// from a precomputed table of the base point's window multiples.
template <int N>
void ScalarMultBase(ZEcPoint<N>& out, const uint32_t* k, const ZEcCurve<N>& c);
template <>
void ScalarMultBase<8>(ZEcPoint<8>& out, const uint32_t* k, const ZEcCurve<8>& c);
// Affine x and y (Montgomery form); false at infinity (Z = 0).
template <int N>
bool ToAffine(uint32_t* x, uint32_t* y, const ZEcPoint<N>& p, const ZEcCurve<N>& c);

// Reads x || y (2 * bytes, big-endian); each coordinate must be below p
// (checked in variable time: public input) and the point on the curve.
// Outputs are in Montgomery form.
template <int N>
bool DecodePoint(uint32_t* x, uint32_t* y, const uint8_t* in, const ZEcCurve<N>& c);
// y^2 = x^3 - 3x + b for Montgomery-form coordinates below p.
template <int N>
bool IsOnCurve(const uint32_t* x, const uint32_t* y, const ZEcCurve<N>& c);

} // namespace ZEcPoints
