/*
 * Checks ECDSA signatures by computing u1 G + u2 Q, with u1 = e / s and u2 = r / s, and comparing
 * its x coordinate modulo n with r. VerifyHash turns a hash into the scalar e and passes it to
 * VerifyReduced, which does the rest. The inputs are public, so variable-time routines are
 * acceptable.
 */
#include "ZEcInverse.h"
#include "ZEcJacobian.h"
#include "ZEcOps.h"

namespace ZEcOps {

using namespace ZEcField;

template <int N>
bool VerifyReduced(const ZEcCurve<N>& c, const uint8_t* pub, const uint32_t* e,
                   const uint8_t* sig) {
    if (!pub || !sig || !e) return false;
    const int w = c.bytes;
    uint32_t r[N], s[N];
    FromBytes<N>(r, sig, w);
    FromBytes<N>(s, sig + w, w);
    // Both values must lie in 1 to n - 1: zero has no inverse, and larger values would be second
    // encodings of the same residues.
    if (IsZero<N>(r) || IsZero<N>(s)) return false;
    if (!Less<N>(r, c.n.m) || !Less<N>(s, c.n.m)) return false;

    uint32_t qx[N], qy[N];
    if (!ZEcPoints::DecodePoint<N>(qx, qy, pub, c)) return false;

    // w = s^-1 in Montgomery form; a product of it with a plain value is plain.
    uint32_t inv[N], u1[N], u2[N];
    ZEcInvertVartime<N>(inv, s, c.n); // s is public
    ToMont<N>(inv, inv, c.n);
    MontMul<N>(u1, e, inv, c.n);
    MontMul<N>(u2, r, inv, c.n);

    ZEcJacobianPoint<N> sum;
    ZEcVartime::DoubleScalarMult<N>(sum, u1, u2, qx, qy, c);
    return ZEcVartime::XModOrderEquals<N>(sum, r, c);
}

template <int N>
bool VerifyHash(const ZEcCurve<N>& c, const uint8_t* pub, const uint8_t* hash, int32_t length,
                const uint8_t* sig) {
    if (!pub || !sig || length < 0 || (!hash && length > 0)) return false;
    uint32_t e[N];
    FitHash<N>(c, e, hash, length);
    return VerifyReduced<N>(c, pub, e, sig);
}

template bool VerifyReduced<8>(const ZEcCurve<8>&, const uint8_t*, const uint32_t*, const uint8_t*);
template bool VerifyReduced<12>(const ZEcCurve<12>&, const uint8_t*, const uint32_t*,
                                const uint8_t*);
// The 18-limb curve gets only this form, so its callers must supply e as limbs themselves.
template bool VerifyReduced<18>(const ZEcCurve<18>&, const uint8_t*, const uint32_t*,
                                const uint8_t*);
template bool VerifyHash<8>(const ZEcCurve<8>&, const uint8_t*, const uint8_t*, int32_t,
                            const uint8_t*);
template bool VerifyHash<12>(const ZEcCurve<12>&, const uint8_t*, const uint8_t*, int32_t,
                             const uint8_t*);

} // namespace ZEcOps
