/*
 * Produces ECDSA signatures with nonces derived from the key and hash, optionally mixed with
 * random bytes. SignHash checks the key, then alternates Nonce and Attempt until r and s are both
 * non-zero, for at most 32 rounds. The working values live in one SignState, which is wiped in a
 * single step, and a non-null output receives either a full r || s or zeros.
 */
#include "ZEcOps.h"
#include "ZRandom.h"
#include "ZRfc6979.h"
#include "ZSecureZero.h"

namespace ZEcOps {

using namespace ZEcField;

namespace {

// Everything the signer holds that must not outlive the call.
template <int N>
struct SignState {
    uint32_t d[N], e[N], dM[N], eM[N], k[N], kM[N], r[N], s[N], x[N], y[N];
    uint8_t nonce[4 * N];
    // 32 random bytes followed by a 4-byte attempt counter; without hedging the counter starts at
    // offset 0.
    uint8_t extra[36];
    ZEcPoint<N> kg;
};

// Nonce for attempt c: plain RFC 6979 first, then with c (and, hedged, the
// random bytes) as additional data.
template <int N>
bool Nonce(const ZEcCurve<N>& c, SignState<N>& st, const uint8_t* priv, const uint8_t* hash,
           int32_t length, bool hedge, uint32_t attempt) {
    static const uint8_t kEmpty[1] = {0};
    const uint8_t* h = length > 0 ? hash : kEmpty;
    int32_t extraLength = hedge ? 32 : 0;
    // The counter is big-endian and left out of the first attempt; attempt 1 appends 00 00 00 01.
    if (attempt > 0) {
        for (int i = 0; i < 4; ++i)
            st.extra[extraLength + i] = (uint8_t)(attempt >> (24 - 8 * i));
        extraLength += 4;
    }
    if (extraLength == 0)
        return ZRfc6979::GenerateK(c.nonceSelector, c.order, c.bytes, priv, c.bytes, h, length,
                                   st.nonce);
    return ZRfc6979::GenerateKWithExtra(c.nonceSelector, c.order, c.bytes, priv, c.bytes, h, length,
                                        st.extra, extraLength, st.nonce);
}

// One signing attempt with nonce st.k; false when r or s comes out zero.
template <int N>
bool Attempt(const ZEcCurve<N>& c, SignState<N>& st) {
    if (!IsValidScalar<N>(c, st.k)) return false;
    ZEcPoints::ScalarMultBase<N>(st.kg, st.k, c);
    if (!ZEcPoints::ToAffine<N>(st.x, st.y, st.kg, c)) return false;
    FromMont<N>(st.r, st.x, c.p);
    // x is below p, and p is less than 2n on these curves, so one subtraction brings it below n.
    ReduceOnce<N>(st.r, st.r, c.n);
    if (IsZero<N>(st.r)) return false;
    // s = k^-1 (e + r d); r d in Montgomery form, k^-1 from k R.
    ToMont<N>(st.s, st.r, c.n);
    // (r R)(d R) / R = r d R, the same form as eM, so the two can be added directly.
    MontMul<N>(st.s, st.s, st.dM, c.n);
    ModAdd<N>(st.s, st.s, st.eM, c.n);
    ToMont<N>(st.kM, st.k, c.n);
    Invert<N>(st.kM, st.kM, c.n);
    MontMul<N>(st.s, st.s, st.kM, c.n);
    FromMont<N>(st.s, st.s, c.n);
    return !IsZero<N>(st.s);
}

} // namespace

template <int N>
bool SignHash(const ZEcCurve<N>& c, const uint8_t* priv, const uint8_t* hash, int32_t length,
              uint32_t hedge, uint8_t* out) {
    if (!out) return false;
    const int w = c.bytes;
    bool ok = priv && length >= 0 && (hash || length == 0);
    SignState<N> st;
    if (ok) {
        FromBytes<N>(st.d, priv, w);
        ok = IsValidScalar<N>(c, st.d) != 0;
    }
    // Only the low byte counts, so a hedge of 0x100 is off.
    bool hedged = (hedge & 0xFF) != 0;
    // Drawn once for all attempts; a failed draw fails the signature instead of falling back to an
    // unhedged nonce.
    if (ok && hedged) ok = ZRandom::Fill(st.extra, 32);
    bool signedOk = false;
    if (ok) {
        FitHash<N>(c, st.e, hash, length);
        ToMont<N>(st.dM, st.d, c.n);
        ToMont<N>(st.eM, st.e, c.n);
        for (uint32_t attempt = 0; attempt < 32 && !signedOk; ++attempt) {
            if (!Nonce<N>(c, st, priv, hash, length, hedged, attempt)) break;
            FromBytes<N>(st.k, st.nonce, w);
            signedOk = Attempt<N>(c, st);
        }
    }
    if (signedOk) {
        ToBytes<N>(out, w, st.r);
        ToBytes<N>(out + w, w, st.s);
    } else {
        ZSecureZero(out, 2 * (uint64_t)w);
    }
    ZSecureZero(&st, sizeof st);
    return signedOk;
}

template bool SignHash<8>(const ZEcCurve<8>&, const uint8_t*, const uint8_t*, int32_t, uint32_t,
                          uint8_t*);
template bool SignHash<12>(const ZEcCurve<12>&, const uint8_t*, const uint8_t*, int32_t, uint32_t,
                           uint8_t*);

} // namespace ZEcOps
