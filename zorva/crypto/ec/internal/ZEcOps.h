// Keys, ECDH and ECDSA over the NIST curves, written once for every word
// count; ZP256, ZP384 and ZP521 bind them to their curve. Byte strings are
// big-endian and fixed width (c.bytes); public keys are x || y.
#pragma once

#include <cstdint>

#include "ZEcCurve.h"

namespace ZEcOps {

// 1 when 1 <= k <= n - 1, else 0; constant time.
template <int N>
uint32_t IsValidScalar(const ZEcCurve<N>& c, const uint32_t* k);

// out (2 * bytes) = d * G. False when `out` is null (nothing written); false
// with a zeroed `out` for a null or out-of-range d.
template <int N>
bool PublicKey(const ZEcCurve<N>& c, const uint8_t* d, uint8_t* out);

// out (bytes) = x(d * Q). False when `out` is null; false with a zeroed `out`
// for a null input, a bad d, a peer point off the curve or out of range, or a
// result at infinity.
template <int N>
bool Ecdh(const ZEcCurve<N>& c, const uint8_t* d, const uint8_t* peer, uint8_t* out);

// e = the hash fitted to `bytes` (left-padded with zeros or cut to its
// leading bytes), reduced once modulo n. For curves whose bit length is a
// whole number of bytes, i.e. P-256 and P-384.
template <int N>
void FitHash(const ZEcCurve<N>& c, uint32_t* e, const uint8_t* hash, int32_t length);

// ECDSA signature r || s (2 * bytes) with an RFC 6979 nonce; a hedge flag
// (low byte non-zero) mixes 32 fresh random bytes into every nonce. Any
// failure leaves `out` zeroed (when not null).
template <int N>
bool SignHash(const ZEcCurve<N>& c, const uint8_t* d, const uint8_t* hash, int32_t length,
              uint32_t hedge, uint8_t* out);

// ECDSA verification with e already reduced below n.
template <int N>
bool VerifyReduced(const ZEcCurve<N>& c, const uint8_t* pub, const uint32_t* e, const uint8_t* sig);

// FitHash, then VerifyReduced; false for any bad argument.
template <int N>
bool VerifyHash(const ZEcCurve<N>& c, const uint8_t* pub, const uint8_t* hash, int32_t length,
                const uint8_t* sig);

} // namespace ZEcOps
