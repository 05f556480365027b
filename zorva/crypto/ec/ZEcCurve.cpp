/*
 * Point arithmetic for curves y^2 = x^3 - 3x + b in projective coordinates, where x = X/Z and y =
 * Y/Z and coordinates are in Montgomery form. A received point enters through DecodePoint, is
 * lifted by FromAffine, goes through ScalarMult, which is built on Add and Double, and leaves
 * through ToAffine. The addition formulas also cover the identity and equal operands, so the
 * ladder runs the same sequence of operations for each scalar. Working values that may depend on a
 * secret are wiped before the functions return.
 */
#include "ZEcCurve.h"

#include "ZConstTime.h"
#include "ZEcFieldOps.h"
#include "ZSecureZero.h"

#include <initializer_list>

namespace ZEcPoints {

using namespace ZEcField;

// The identity is (0 : 1 : 0). Its Y is one in Montgomery form, and its zero Z is what ToAffine
// tests for.
template <int N>
void SetIdentity(ZEcPoint<N>& out, const ZEcCurve<N>& c) {
    for (int j = 0; j < N; ++j) {
        out.x[j] = 0;
        out.y[j] = c.p.one[j];
        out.z[j] = 0;
    }
}

// Expects x and y in Montgomery form already, and does not check that they satisfy the curve
// equation.
template <int N>
void FromAffine(ZEcPoint<N>& out, const uint32_t* x, const uint32_t* y, const ZEcCurve<N>& c) {
    for (int j = 0; j < N; ++j) {
        out.x[j] = x[j];
        out.y[j] = y[j];
        out.z[j] = c.p.one[j];
    }
}

// Hands a formula's result out and wipes the coordinates it was built in.
template <int N>
void StoreResult(ZEcPoint<N>& out, uint32_t* x3, uint32_t* y3, uint32_t* z3) {
    for (int j = 0; j < N; ++j) {
        out.x[j] = x3[j];
        out.y[j] = y3[j];
        out.z[j] = z3[j];
    }
    for (uint32_t* w : {x3, y3, z3})
        ZSecureZero(w, sizeof(uint32_t) * N);
}

// Algorithm 4 of the paper, step by step; t0..t4 as named there.
template <int N>
void Add(ZEcPoint<N>& out, const ZEcPoint<N>& a, const ZEcPoint<N>& b, const ZEcCurve<N>& c) {
    const ZEcFieldOps<N> f(c.p);
    // The result is built in locals and reaches out only in StoreResult, so out may be a or b, as
    // it is for acc in ScalarMult.
    uint32_t t0[N], t1[N], t2[N], t3[N], t4[N], x3[N], y3[N], z3[N];
    f.Mul(t0, a.x, b.x);
    f.Mul(t1, a.y, b.y);
    f.Mul(t2, a.z, b.z);
    // One product gives both cross terms: (X1 + Y1)(X2 + Y2) - X1 X2 - Y1 Y2 = X1 Y2 + X2 Y1. With
    // (2, 3) and (5, 7) that is 60 - 10 - 21 = 29 = 14 + 15. The next two groups do the same for
    // Y, Z and X, Z.
    f.Add(t3, a.x, a.y);
    f.Add(t4, b.x, b.y);
    f.Mul(t3, t3, t4);
    f.Add(t4, t0, t1);
    f.Sub(t3, t3, t4);
    f.Add(t4, a.y, a.z);
    f.Add(x3, b.y, b.z);
    f.Mul(t4, t4, x3);
    f.Add(x3, t1, t2);
    f.Sub(t4, t4, x3);
    f.Add(x3, a.x, a.z);
    f.Add(y3, b.x, b.z);
    f.Mul(x3, x3, y3);
    f.Add(y3, t0, t2);
    f.Sub(y3, x3, y3);
    f.Mul(z3, c.b, t2);
    f.Sub(x3, y3, z3);
    // Tripling by two additions: z3 = 2 x3, then x3 + z3 = 3 x3. The same pattern serves t2, y3
    // and t0 below.
    f.Add(z3, x3, x3);
    f.Add(x3, x3, z3);
    f.Sub(z3, t1, x3);
    f.Add(x3, t1, x3);
    f.Mul(y3, c.b, y3);
    f.Add(t1, t2, t2);
    f.Add(t2, t1, t2);
    f.Sub(y3, y3, t2);
    f.Sub(y3, y3, t0);
    f.Add(t1, y3, y3);
    f.Add(y3, t1, y3);
    f.Add(t1, t0, t0);
    f.Add(t0, t1, t0);
    f.Sub(t0, t0, t2);
    // Both products that read the old y3 come before it is overwritten, and x3 is replaced only
    // after y3 has used it.
    f.Mul(t1, t4, y3);
    f.Mul(t2, t0, y3);
    f.Mul(y3, x3, z3);
    f.Add(y3, y3, t2);
    f.Mul(x3, t3, x3);
    f.Sub(x3, x3, t1);
    f.Mul(z3, t4, z3);
    f.Mul(t1, t3, t0);
    f.Add(z3, z3, t1);
    StoreResult<N>(out, x3, y3, z3);
    // The size is taken from t0, still an array here; sizeof t would be that of a pointer.
    for (uint32_t* t : {t0, t1, t2, t3, t4})
        ZSecureZero(t, sizeof t0);
}

// Algorithm 6 of the paper.
template <int N>
void Double(ZEcPoint<N>& out, const ZEcPoint<N>& a, const ZEcCurve<N>& c) {
    const ZEcFieldOps<N> f(c.p);
    uint32_t t0[N], t1[N], t2[N], t3[N], x3[N], y3[N], z3[N];
    f.Sqr(t0, a.x);
    f.Sqr(t1, a.y);
    f.Sqr(t2, a.z);
    f.Mul(t3, a.x, a.y);
    f.Add(t3, t3, t3);
    f.Mul(z3, a.x, a.z);
    f.Add(z3, z3, z3);
    f.Mul(y3, c.b, t2);
    f.Sub(y3, y3, z3);
    f.Add(x3, y3, y3);
    f.Add(y3, x3, y3);
    f.Sub(x3, t1, y3);
    f.Add(y3, t1, y3);
    f.Mul(y3, x3, y3);
    f.Mul(x3, x3, t3);
    f.Add(t3, t2, t2);
    f.Add(t2, t2, t3);
    f.Mul(z3, c.b, z3);
    f.Sub(z3, z3, t2);
    f.Sub(z3, z3, t0);
    f.Add(t3, z3, z3);
    f.Add(z3, z3, t3);
    f.Add(t3, t0, t0);
    f.Add(t0, t3, t0);
    f.Sub(t0, t0, t2);
    f.Mul(t0, t0, z3);
    f.Add(y3, y3, t0);
    f.Mul(t0, a.y, a.z);
    f.Add(t0, t0, t0);
    f.Mul(z3, t0, z3);
    f.Sub(x3, x3, z3);
    // Z3 = 8 Y^3 Z, so the identity doubles to a point with Z = 0 without a branch.
    f.Mul(z3, t0, t1);
    f.Add(z3, z3, z3);
    f.Add(z3, z3, z3);
    StoreResult<N>(out, x3, y3, z3);
    for (uint32_t* t : {t0, t1, t2, t3})
        ZSecureZero(t, sizeof t0);
}

// Fixed windows of four bits, from the top: four doublings, then one addition, for each of the 8N
// digits, zero digits included. For a scalar ending in 0x35, the last two rounds add 3 pt, then
// form 16 * 3 pt + 5 pt = 53 pt.
template <int N>
void ScalarMult(ZEcPoint<N>& out, const uint32_t* k, const ZEcPoint<N>& pt, const ZEcCurve<N>& c) {
    // Rows of 3N words: the lookup reads the table as plain words.
    ZEcPoint<N> table[16];
    // Row 0 is the identity, so a zero digit is added like the others.
    SetIdentity<N>(table[0], c);
    for (int i = 1; i < 16; ++i)
        Add<N>(table[i], table[i - 1], pt, c);

    ZEcPoint<N> acc, entry;
    SetIdentity<N>(acc, c);
    for (int nib = 8 * N - 1; nib >= 0; --nib) {
        for (int d = 0; d < 4; ++d)
            Double<N>(acc, acc, c);
        uint32_t digit = (k[nib / 8] >> (4 * (nib % 8))) & 15;
        // Indexing with table[digit] would put a secret digit into a memory address. The lookup
        // needs x, y and z to lie back to back without padding, so that row d starts at word 3N *
        // d.
        ZConstTime::Lookup32(&table[0].x[0], 3 * N, digit, &entry.x[0]);
        Add<N>(acc, acc, entry, c);
    }
    out = acc;
    ZSecureZero(table, sizeof table);
    ZSecureZero(&acc, sizeof acc);
    ZSecureZero(&entry, sizeof entry);
}

// The results stay in Montgomery form. On false, x and y are left unwritten, so the return value
// must be checked first.
template <int N>
bool ToAffine(uint32_t* x, uint32_t* y, const ZEcPoint<N>& pt, const ZEcCurve<N>& c) {
    if (IsZero<N>(pt.z)) return false;
    uint32_t inv[N];
    Invert<N>(inv, pt.z, c.p);
    MontMul<N>(x, pt.x, inv, c.p);
    MontMul<N>(y, pt.y, inv, c.p);
    ZSecureZero(inv, sizeof inv);
    return true;
}

// Tests y^2 = x^3 - 3x + b. Equal compares words, so both sides must be fully reduced.
template <int N>
bool IsOnCurve(const uint32_t* x, const uint32_t* y, const ZEcCurve<N>& c) {
    uint32_t lhs[N], rhs[N], t[N];
    MontMul<N>(lhs, y, y, c.p);
    MontMul<N>(rhs, x, x, c.p);
    MontMul<N>(rhs, rhs, x, c.p);
    ModAdd<N>(t, x, x, c.p);
    ModAdd<N>(t, t, x, c.p);
    ModSub<N>(rhs, rhs, t, c.p);
    ModAdd<N>(rhs, rhs, c.b, c.p);
    return Equal<N>(lhs, rhs) != 0;
}

// Reads x then y, big-endian, c.bytes each, with no prefix byte.
template <int N>
bool DecodePoint(uint32_t* x, uint32_t* y, const uint8_t* in, const ZEcCurve<N>& c) {
    uint32_t ax[N], ay[N];
    FromBytes<N>(ax, in, c.bytes);
    FromBytes<N>(ay, in + c.bytes, c.bytes);
    // A coordinate of p or more would be a second encoding of a smaller value, so it is refused
    // instead of reduced.
    if (!Less<N>(ax, c.p.m) || !Less<N>(ay, c.p.m)) return false;
    ToMont<N>(x, ax, c.p);
    ToMont<N>(y, ay, c.p);
    // x and y are already written at this point even when the check fails.
    return IsOnCurve<N>(x, y, c);
}

#define ZEC_CURVE_INSTANTIATE(N)                                                                   \
    template void SetIdentity<N>(ZEcPoint<N>&, const ZEcCurve<N>&);                                \
    template void FromAffine<N>(ZEcPoint<N>&, const uint32_t*, const uint32_t*,                    \
                                const ZEcCurve<N>&);                                               \
    template void Add<N>(ZEcPoint<N>&, const ZEcPoint<N>&, const ZEcPoint<N>&,                     \
                         const ZEcCurve<N>&);                                                      \
    template void Double<N>(ZEcPoint<N>&, const ZEcPoint<N>&, const ZEcCurve<N>&);                 \
    template void ScalarMult<N>(ZEcPoint<N>&, const uint32_t*, const ZEcPoint<N>&,                 \
                                const ZEcCurve<N>&);                                               \
    template bool ToAffine<N>(uint32_t*, uint32_t*, const ZEcPoint<N>&, const ZEcCurve<N>&);       \
    template bool IsOnCurve<N>(const uint32_t*, const uint32_t*, const ZEcCurve<N>&);              \
    template bool DecodePoint<N>(uint32_t*, uint32_t*, const uint8_t*, const ZEcCurve<N>&);

ZEC_CURVE_INSTANTIATE(8)
ZEC_CURVE_INSTANTIATE(12)
ZEC_CURVE_INSTANTIATE(18)

} // namespace ZEcPoints
