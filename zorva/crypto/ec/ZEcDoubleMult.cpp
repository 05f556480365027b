// u1 * G + u2 * Q for verification, and the final x comparison.
#include "ZEcBaseTable.h"
#include "ZEcJacobian.h"
#include "ZEcWnaf.h"

namespace ZEcVartime {

using namespace ZEcField;

namespace {

constexpr int kBaseWidth = 8;  // digits up to +-127: the generated table
constexpr int kPointWidth = 5; // digits up to +-15: 8 odd multiples of Q per call
// Width w gives odd digits of magnitude below 2^(w-1), and so 2^(w-2) positive multiples.
constexpr int kPointTableSize = 1 << (kPointWidth - 2);
static_assert(kZEcBaseTableSize == 1 << (kBaseWidth - 2), "table matches the window");

// Q, 3Q, 5Q, ..., 15Q.
template <int N>
void OddMultiples(ZEcJacobianPoint<N>* table, const uint32_t* qx, const uint32_t* qy,
                  const ZEcCurve<N>& c) {
    // Stepping by 2Q puts (2i + 1) Q in table[i].
    ZEcJacobianPoint<N> twice;
    FromAffine<N>(table[0], qx, qy, c);
    Double<N>(twice, table[0], c);
    for (int i = 1; i < kPointTableSize; ++i)
        Add<N>(table[i], table[i - 1], twice, c);
}

template <int N>
void Negate(ZEcJacobianPoint<N>& out, const ZEcJacobianPoint<N>& a, const ZEcCurve<N>& c) {
    uint32_t zero[N] = {};
    out = a;
    ModSub<N>(out.y, zero, a.y, c.p);
}

} // namespace

// Both scalars share one chain of doublings. The control flow and table indexes follow the digits,
// so u1 and u2 must be public values. qx and qy are in Montgomery form.
template <int N>
void DoubleScalarMult(ZEcJacobianPoint<N>& out, const uint32_t* u1, const uint32_t* u2,
                      const uint32_t* qx, const uint32_t* qy, const ZEcCurve<N>& c) {
    constexpr int kBits = 32 * N;
    // Signed digits can reach past the scalar's top bit, as in 15 = 16 - 1, hence the spare
    // entries. The loop reads both arrays up to the larger top, so digits above the shorter one
    // must be zero.
    int8_t base[kBits + kBaseWidth], point[kBits + kPointWidth];
    int top = ZEcWnaf(base, u1, kBits, kBaseWidth);
    int pointTop = ZEcWnaf(point, u2, kBits, kPointWidth);
    if (pointTop > top) top = pointTop;

    ZEcJacobianPoint<N> table[kPointTableSize], term;
    // With no digits in u2 the table stays unset, and no entry of it is read.
    if (pointTop > 0) OddMultiples<N>(table, qx, qy, c);
    const ZEcAffinePoint<N>* baseTable = ZEcBaseTable<N>();

    ZEcJacobianPoint<N>& acc = out;
    for (int j = 0; j < N; ++j)
        acc.x[j] = acc.y[j] = acc.z[j] = 0;
    for (int i = top - 1; i >= 0; --i) {
        // Skips the doublings before the first nonzero digit.
        if (!IsInfinity<N>(acc)) Double<N>(acc, acc, c);
        if (int d = point[i]) {
            // Nonzero digits are odd, so half the magnitude is the index: d = -7 picks table[3],
            // which is 7Q, and Negate supplies the sign.
            const ZEcJacobianPoint<N>& entry = table[(d < 0 ? -d : d) / 2];
            if (d < 0) {
                Negate<N>(term, entry, c);
                Add<N>(acc, acc, term, c);
            } else {
                Add<N>(acc, acc, entry, c);
            }
        }
        if (int d = base[i]) {
            const ZEcAffinePoint<N>& entry = baseTable[(d < 0 ? -d : d) / 2];
            AddAffine<N>(acc, acc, entry.x, entry.y, d < 0, c);
        }
    }
}

// Compares X with r Z^2 instead of dividing by Z^2, which saves an inversion.
template <int N>
bool XModOrderEquals(const ZEcJacobianPoint<N>& pt, const uint32_t* r, const ZEcCurve<N>& c) {
    if (IsInfinity<N>(pt)) return false;
    // x = X / Z^2 is below p, and p < 2n for these curves: x mod n = r means
    // x = r, or x = r + n when that stays below p.
    uint32_t zz[N], candidate[N], t[N];
    MontMul<N>(zz, pt.z, pt.z, c.p);
    ToMont<N>(t, r, c.p);
    MontMul<N>(t, t, zz, c.p);
    if (Equal<N>(t, pt.x)) return true;
    uint64_t carry = 0;
    for (int j = 0; j < N; ++j) {
        carry += (uint64_t)r[j] + c.n.m[j];
        candidate[j] = (uint32_t)carry;
        carry >>= 32;
    }
    // A candidate of p or more must be dropped before ToMont reduces it. Take p = 23 and n = 19: r
    // = 2 rightly matches x = 21, but r = 5 gives 24, which would reduce to 1 and match the wrong
    // x.
    if (carry || !Less<N>(candidate, c.p.m)) return false;
    ToMont<N>(t, candidate, c.p);
    MontMul<N>(t, t, zz, c.p);
    return Equal<N>(t, pt.x) != 0;
}

#define ZEC_DOUBLE_MULT_INSTANTIATE(N)                                                             \
    template void DoubleScalarMult<N>(ZEcJacobianPoint<N>&, const uint32_t*, const uint32_t*,      \
                                      const uint32_t*, const uint32_t*, const ZEcCurve<N>&);       \
    template bool XModOrderEquals<N>(const ZEcJacobianPoint<N>&, const uint32_t*,                  \
                                     const ZEcCurve<N>&);

ZEC_DOUBLE_MULT_INSTANTIATE(8)
ZEC_DOUBLE_MULT_INSTANTIATE(12)
ZEC_DOUBLE_MULT_INSTANTIATE(18)

} // namespace ZEcVartime
