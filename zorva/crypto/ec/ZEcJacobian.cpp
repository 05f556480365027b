/*
 * Point arithmetic in Jacobian coordinates, where x = X/Z^2 and y = Y/Z^3, with coordinates in
 * Montgomery form. It branches on the values it handles, so it is for public points only. Add and
 * AddAffine bring both operands to a common denominator and leave the rest to AddFromParts, which
 * falls back to Double when the operands are the same point. A point with Z = 0 is infinity
 * whatever X and Y hold, and the two additions deal with it before using the formulas.
 */
#include "ZEcJacobian.h"

#include "ZEcFieldOps.h"

namespace ZEcVartime {

using namespace ZEcField;

namespace {

template <int N>
using Field = ZEcFieldOps<N>;

template <int N>
void Copy(uint32_t* out, const uint32_t* a) {
    for (int j = 0; j < N; ++j)
        out[j] = a[j];
}

template <int N>
void SetInfinity(ZEcJacobianPoint<N>& out) {
    for (int j = 0; j < N; ++j)
        out.x[j] = out.y[j] = out.z[j] = 0;
}

// The sum of a and b once U1 = X1 Z2^2, U2 = X2 Z1^2, S1 = Y1 Z2^3,
// S2 = Y2 Z1^3 and zh = Z1 Z2 are known: H = U2 - U1, R = S2 - S1, and
// X3 = R^2 - H^3 - 2 U1 H^2, Y3 = R (U1 H^2 - X3) - S1 H^3, Z3 = zh H. H = 0
// means equal x: the double of a when R = 0 too, else infinity.
template <int N>
void AddFromParts(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const uint32_t* u1,
                  const uint32_t* u2, const uint32_t* s1, const uint32_t* s2, const uint32_t* zh,
                  const ZEcCurve<N>& c) {
    const Field<N> f{c.p};
    uint32_t h[N], r[N], hh[N], hhh[N], v[N], t[N];
    f.Sub(h, u2, u1);
    f.Sub(r, s2, s1);
    // The general formula would give Z3 = zh * 0 here, which is infinity. That is right for a
    // point and its negative but wrong for two equal points, so the latter go to Double.
    if (IsZero<N>(h)) {
        if (IsZero<N>(r))
            Double<N>(out, a, c);
        else
            SetInfinity<N>(out);
        return;
    }
    f.Sqr(hh, h);
    f.Mul(hhh, hh, h);
    // v is U1 H^2. It is subtracted from t here once and again when sum.x is formed, which makes
    // the 2 U1 H^2 of X3.
    f.Mul(v, u1, hh);
    f.Sqr(t, r);
    f.Sub(t, t, hhh);
    f.Sub(t, t, v);
    ZEcJacobianPoint<N> sum; // out may alias a, and u1, s1 and zh may be its coordinates
    f.Mul(sum.z, zh, h);
    f.Sub(sum.x, t, v);
    f.Sub(t, v, sum.x);
    f.Mul(t, r, t);
    f.Mul(hhh, s1, hhh);
    f.Sub(sum.y, t, hhh);
    out = sum;
}

} // namespace

template <int N>
bool IsInfinity(const ZEcJacobianPoint<N>& a) {
    return IsZero<N>(a.z) != 0;
}

template <int N>
void FromAffine(ZEcJacobianPoint<N>& out, const uint32_t* x, const uint32_t* y,
                const ZEcCurve<N>& c) {
    Copy<N>(out.x, x);
    Copy<N>(out.y, y);
    Copy<N>(out.z, c.p.one);
}

// dbl-2001-b: alpha = 3 (X - Z^2)(X + Z^2) is 3X^2 + aZ^4 for a = -3.
template <int N>
void Double(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const ZEcCurve<N>& c) {
    const Field<N> f{c.p};
    uint32_t delta[N], gamma[N], beta[N], alpha[N], t[N];
    f.Sqr(delta, a.z);
    f.Sqr(gamma, a.y);
    f.Mul(beta, a.x, gamma);
    // Worked over plain fractions with X = 2, Y = 3, Z = 1: gamma = 9, beta = 18, alpha = 9, so X3
    // = 81 - 144 = -63, Z3 = 6 and Y3 = 9 (72 + 63) - 648 = 567. That is x = -63/36 = -1.75 and y
    // = 567/216 = 2.625, as the tangent of slope 1.5 gives.
    f.Sub(t, a.x, delta);
    f.Add(alpha, a.x, delta);
    f.Mul(alpha, alpha, t);
    f.Add(t, alpha, alpha);
    f.Add(alpha, alpha, t);
    f.Mul(out.z, a.y, a.z); // before out.y is written: out may alias a
    f.Add(out.z, out.z, out.z);
    f.Add(beta, beta, beta);
    f.Add(beta, beta, beta); // 4 beta
    // X3 = alpha^2 - 8 beta, by taking 4 beta away twice; 4 beta itself is still needed for Y3.
    f.Sqr(t, alpha);
    f.Sub(t, t, beta);
    f.Sub(out.x, t, beta);
    f.Sub(t, beta, out.x);
    f.Mul(t, alpha, t);
    f.Sqr(gamma, gamma);
    f.Add(gamma, gamma, gamma);
    f.Add(gamma, gamma, gamma);
    f.Add(gamma, gamma, gamma); // 8 gamma^2
    f.Sub(out.y, t, gamma);
}

template <int N>
void Add(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const ZEcJacobianPoint<N>& b,
         const ZEcCurve<N>& c) {
    // With Z1 = 0 the formulas would give Z3 = 0 and lose b, so infinity on either side is settled
    // by copying the other operand.
    if (IsInfinity<N>(a)) {
        out = b;
        return;
    }
    if (IsInfinity<N>(b)) {
        out = a;
        return;
    }
    const Field<N> f{c.p};
    uint32_t z1z1[N], z2z2[N], u1[N], u2[N], s1[N], s2[N], zh[N];
    f.Sqr(z1z1, a.z);
    f.Sqr(z2z2, b.z);
    f.Mul(u1, a.x, z2z2);
    f.Mul(u2, b.x, z1z1);
    // Z2^3 is applied as Z2, then Z2^2, reusing the square already computed.
    f.Mul(s1, a.y, b.z);
    f.Mul(s1, s1, z2z2);
    f.Mul(s2, b.y, a.z);
    f.Mul(s2, s2, z1z1);
    f.Mul(zh, a.z, b.z);
    AddFromParts<N>(out, a, u1, u2, s1, s2, zh, c);
}

// Addition with Z2 = 1: U1, S1 and zh are then just a's X, Y and Z, and four field products
// replace the nine that Add spends before AddFromParts. The affine operand cannot express
// infinity, so it must be a real point.
template <int N>
void AddAffine(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const uint32_t* x,
               const uint32_t* y, bool negate, const ZEcCurve<N>& c) {
    const Field<N> f{c.p};
    uint32_t ny[N];
    // The negative of (x, y) is (x, -y), so a table needs to hold positive multiples only.
    if (negate) {
        uint32_t zero[N] = {};
        f.Sub(ny, zero, y);
    } else {
        Copy<N>(ny, y);
    }
    if (IsInfinity<N>(a)) {
        Copy<N>(out.x, x);
        Copy<N>(out.y, ny);
        Copy<N>(out.z, c.p.one);
        return;
    }
    uint32_t z1z1[N], u2[N], s2[N];
    f.Sqr(z1z1, a.z);
    f.Mul(u2, x, z1z1);
    f.Mul(s2, ny, a.z);
    f.Mul(s2, s2, z1z1);
    AddFromParts<N>(out, a, a.x, u2, a.y, s2, a.z, c);
}

template <int N>
bool ToAffine(uint32_t* x, uint32_t* y, const ZEcJacobianPoint<N>& pt, const ZEcCurve<N>& c) {
    if (IsInfinity<N>(pt)) return false;
    const Field<N> f{c.p};
    uint32_t inv[N], inv2[N];
    // One inversion serves both coordinates: its square divides X, and its cube, formed in inv2
    // after x is done, divides Y.
    Invert<N>(inv, pt.z, c.p);
    f.Sqr(inv2, inv);
    f.Mul(x, pt.x, inv2);
    f.Mul(inv2, inv2, inv);
    f.Mul(y, pt.y, inv2);
    return true;
}

#define ZEC_JACOBIAN_INSTANTIATE(N)                                                                \
    template bool IsInfinity<N>(const ZEcJacobianPoint<N>&);                                       \
    template void FromAffine<N>(ZEcJacobianPoint<N>&, const uint32_t*, const uint32_t*,            \
                                const ZEcCurve<N>&);                                               \
    template void Double<N>(ZEcJacobianPoint<N>&, const ZEcJacobianPoint<N>&, const ZEcCurve<N>&); \
    template void Add<N>(ZEcJacobianPoint<N>&, const ZEcJacobianPoint<N>&,                         \
                         const ZEcJacobianPoint<N>&, const ZEcCurve<N>&);                          \
    template void AddAffine<N>(ZEcJacobianPoint<N>&, const ZEcJacobianPoint<N>&, const uint32_t*,  \
                               const uint32_t*, bool, const ZEcCurve<N>&);                         \
    template bool ToAffine<N>(uint32_t*, uint32_t*, const ZEcJacobianPoint<N>&, const ZEcCurve<N>&);

ZEC_JACOBIAN_INSTANTIATE(8)
ZEC_JACOBIAN_INSTANTIATE(12)
ZEC_JACOBIAN_INSTANTIATE(18)

} // namespace ZEcVartime
