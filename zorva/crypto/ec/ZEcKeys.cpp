/*
 * Derives public keys and shared secrets from byte strings, and supplies the scalar check and the
 * conversion of a hash to a number. Numbers are big-endian and c.bytes long, and a point is x
 * followed by y. Both key functions carry an ok flag down to a single exit, so a failure zeroes
 * the output and the wiping still runs.
 */
#include "ZConstTime.h"
#include "ZEcOps.h"
#include "ZSecureZero.h"

namespace ZEcOps {

using namespace ZEcField;

// Returns 1 for 1 <= k < n. Both tests are evaluated, since & does not short-circuit on a secret
// k.
template <int N>
uint32_t IsValidScalar(const ZEcCurve<N>& c, const uint32_t* k) {
    return Less<N>(k, c.n.m) & (IsZero<N>(k) ^ 1);
}

template <int N>
bool PublicKey(const ZEcCurve<N>& c, const uint8_t* d, uint8_t* out) {
    // Without a buffer there is nothing to clear, and no secret has been loaded yet.
    if (!out) return false;
    const int w = c.bytes;
    uint32_t k[N], x[N], y[N];
    ZEcPoint<N> pt;
    bool ok = d != nullptr;
    if (ok) {
        FromBytes<N>(k, d, w);
        ok = IsValidScalar<N>(c, k) != 0;
    }
    if (ok) {
        ZEcPoints::ScalarMultBase<N>(pt, k, c);
        // G has order n, so a scalar from 1 to n - 1 cannot give the identity.
        ok = ZEcPoints::ToAffine<N>(x, y, pt, c);
    }
    if (ok) {
        FromMont<N>(x, x, c.p);
        FromMont<N>(y, y, c.p);
        ToBytes<N>(out, w, x);
        ToBytes<N>(out + w, w, y);
    } else {
        ZSecureZero(out, 2 * (uint64_t)w);
    }
    ZSecureZero(k, sizeof k);
    ZSecureZero(x, sizeof x);
    ZSecureZero(y, sizeof y);
    ZSecureZero(&pt, sizeof pt);
    return ok;
}

template <int N>
bool Ecdh(const ZEcCurve<N>& c, const uint8_t* d, const uint8_t* peer, uint8_t* out) {
    if (!out) return false;
    const int w = c.bytes;
    uint32_t k[N], qx[N], qy[N], x[N], y[N];
    ZEcPoint<N> q, pt;
    bool ok = d != nullptr && peer != nullptr;
    if (ok) {
        FromBytes<N>(k, d, w);
        ok = IsValidScalar<N>(c, k) != 0;
    }
    // The peer's point is checked before the scalar meets it: off the curve, the ladder's result
    // would not belong to this group.
    ok = ok && ZEcPoints::DecodePoint<N>(qx, qy, peer, c);
    if (ok) {
        ZEcPoints::FromAffine<N>(q, qx, qy, c);
        ZEcPoints::ScalarMult<N>(pt, k, q, c);
        ok = ZEcPoints::ToAffine<N>(x, y, pt, c);
    }
    if (ok) {
        // The shared secret is the x coordinate alone, w bytes, with no key derivation applied.
        FromMont<N>(x, x, c.p);
        ToBytes<N>(out, w, x);
    } else {
        ZSecureZero(out, (uint64_t)w);
    }
    ZSecureZero(k, sizeof k);
    ZSecureZero(x, sizeof x);
    ZSecureZero(y, sizeof y);
    ZSecureZero(&pt, sizeof pt);
    return ok;
}

// Keeps the leftmost w bytes of a long hash and pads a short one with zeros on the left. With w =
// 32, a 64-byte hash gives its first 32 bytes, and a 20-byte hash fills positions 12 to 31. Length
// 0 gives e = 0.
template <int N>
void FitHash(const ZEcCurve<N>& c, uint32_t* e, const uint8_t* hash, int32_t length) {
    uint8_t fitted[4 * N] = {};
    const int w = c.bytes;
    if (length >= w) {
        for (int i = 0; i < w; ++i)
            fitted[i] = hash[i];
    } else {
        for (int i = 0; i < length; ++i)
            fitted[w - length + i] = hash[i];
    }
    FromBytes<N>(e, fitted, w);
    ReduceOnce<N>(e, e, c.n);
    ZSecureZero(fitted, sizeof fitted);
}

#define ZEC_KEYS_INSTANTIATE(N)                                                                    \
    template uint32_t IsValidScalar<N>(const ZEcCurve<N>&, const uint32_t*);                       \
    template bool PublicKey<N>(const ZEcCurve<N>&, const uint8_t*, uint8_t*);                      \
    template bool Ecdh<N>(const ZEcCurve<N>&, const uint8_t*, const uint8_t*, uint8_t*);           \
    template void FitHash<N>(const ZEcCurve<N>&, uint32_t*, const uint8_t*, int32_t);

ZEC_KEYS_INSTANTIATE(8)
ZEC_KEYS_INSTANTIATE(12)
ZEC_KEYS_INSTANTIATE(18)

} // namespace ZEcOps
