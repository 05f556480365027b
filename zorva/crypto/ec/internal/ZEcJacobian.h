// Variable-time point arithmetic for signature verification, where every
// input is public: Jacobian coordinates (x = X/Z^2, y = Y/Z^3) with the
// a = -3 doubling, mixed additions of affine table points, and the special
// cases (infinity, equal or opposite points) taken by branches. Secret
// scalars and points stay on the constant-time projective code (ZEcCurve.h).
#pragma once

#include <cstdint>

#include "ZEcCurve.h"

// Jacobian (X : Y : Z) in Montgomery form; Z = 0 is the point at infinity.
template <int N>
struct ZEcJacobianPoint {
    uint32_t x[N];
    uint32_t y[N];
    uint32_t z[N];
};

namespace ZEcVartime {

template <int N>
bool IsInfinity(const ZEcJacobianPoint<N>& a);
// (x : y : 1) from affine Montgomery-form coordinates.
template <int N>
void FromAffine(ZEcJacobianPoint<N>& out, const uint32_t* x, const uint32_t* y,
                const ZEcCurve<N>& c);
// out may alias the inputs in all three.
template <int N>
void Double(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const ZEcCurve<N>& c);
template <int N>
void Add(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const ZEcJacobianPoint<N>& b,
         const ZEcCurve<N>& c);
// a + (x, y) for an affine point; with `negate`, a - (x, y).
template <int N>
void AddAffine(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const uint32_t* x,
               const uint32_t* y, bool negate, const ZEcCurve<N>& c);

// u1 * G + u2 * Q (u1, u2 below n; Q an affine point of the curve): one
// chain of doublings with width-8 window digits of u1 over the generated
// table of G and width-5 digits of u2 over the odd multiples of Q.
template <int N>
void DoubleScalarMult(ZEcJacobianPoint<N>& out, const uint32_t* u1, const uint32_t* u2,
                      const uint32_t* qx, const uint32_t* qy, const ZEcCurve<N>& c);

// Whether x(pt) reduced mod n equals r (plain, below n), compared as
// X = r * Z^2 so that no inversion is needed; false at infinity.
template <int N>
bool XModOrderEquals(const ZEcJacobianPoint<N>& pt, const uint32_t* r, const ZEcCurve<N>& c);

// Affine x and y in Montgomery form; false at infinity.
template <int N>
bool ToAffine(uint32_t* x, uint32_t* y, const ZEcJacobianPoint<N>& pt, const ZEcCurve<N>& c);

} // namespace ZEcVartime
