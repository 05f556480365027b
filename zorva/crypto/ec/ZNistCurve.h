// The NIST curves: P-256 (secp256r1) and P-384 (secp384r1) with public
// keys, ECDH and ECDSA with RFC 6979 nonces; P-521 (secp521r1) with public
// keys, ECDH (for TLS servers that agree keys on nothing else) and ECDSA
// verification, since the system never signs with it.
//
// Byte strings are big-endian and fixed width, kBytes per value (32, 48,
// 66): private key (valid when 1 <= d <= n - 1), public key x || y (no 0x04
// prefix), shared secret the x-coordinate, signature r || s. P-256 and
// P-384 fit hashes of any length to kBytes: shorter ones are left-padded
// with zeros, longer ones keep their leading bytes. Every failure
// zero-fills an output whose pointer is valid.
#pragma once

#include <cstdint>

template <int32_t Bytes>
struct ZNistCurve {
    static constexpr int32_t kBytes = Bytes;

    // out = d * G. False when `out` is null (nothing written), or when d is
    // null or out of range (`out` zeroed).
    static bool PublicKey(const uint8_t* priv, uint8_t* out);
    // out = x(d * Q). False when `out` is null; false with `out` zeroed when
    // an input is null, d is out of range, Q is not a point of the curve with
    // both coordinates below p, or d * Q is the point at infinity.
    static bool Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out);

    // SignHash over a kBytes hash without hedging; a null hash fails.
    static bool Sign(const uint8_t* priv, const uint8_t* hash, uint8_t* out);
    // Deterministic ECDSA (RFC 6979); a hedge flag whose low byte is non-zero
    // mixes 32 fresh random bytes into every nonce. The hash may be null only
    // when its length is 0.
    static bool SignHash(const uint8_t* priv, const uint8_t* hash, int32_t length, uint32_t hedge,
                         uint8_t* out);

    // VerifyHash over a kBytes hash; a null hash gives false.
    static bool Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig);
    // ECDSA verification; false for any bad argument or invalid signature.
    static bool VerifyHash(const uint8_t* pub, const uint8_t* hash, int32_t length,
                           const uint8_t* sig);
};

using ZP256 = ZNistCurve<32>;
using ZP384 = ZNistCurve<48>;

struct ZP521 {
    static constexpr int32_t kBytes = 66;

    // As ZNistCurve: d is 66 bytes (valid when 1 <= d <= n - 1), the public
    // key and the peer point x || y of 132 bytes, the shared secret x.
    static bool PublicKey(const uint8_t* priv, uint8_t* out);
    static bool Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out);

    // Over a 66-byte hash (callers left-pad shorter digests, see
    // ZEcdsa::FitHash); false when any pointer is null or the signature
    // does not verify.
    static bool Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig);
    // The same with the hash already reduced: e as 17 little-endian 32-bit
    // words, below the group order.
    static bool VerifyReduced(const uint8_t* pub, const uint32_t* e, const uint8_t* sig);
    // e = the 66-byte big-endian hash modulo the group order (bits 521 and
    // up are folded back with 2^521 = 2^521 - n mod n).
    static void ReduceHash(uint32_t* e, const uint8_t* hash);
};

namespace ZEcdsa {
// Fits a digest to a curve's `size`: shorter ones are right-aligned after
// zero bytes, longer ones give their leading `size` bytes.
void FitHash(uint8_t* out, int32_t size, const uint8_t* digest, int32_t digestLength);
} // namespace ZEcdsa
