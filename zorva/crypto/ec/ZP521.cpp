/*
 * P-521 public keys, ECDH and verification over ZEcOps. Verify first brings the 528-bit hash below
 * the group order with ReduceHash, then VerifyReduced widens it from 17 to 18 words for the curve
 * code.
 */
#include "ZNistCurve.h"

#include "ZEcNistParams.h"
#include "ZEcOps.h"

// Values are 17 words; the curve code runs on 18 (a zero top word) so that
// its products work on pairs of words.
namespace {
constexpr int kWords = 17;
constexpr int kCurveWords = 18;
} // namespace

bool ZP521::PublicKey(const uint8_t* priv, uint8_t* out) {
    return ZEcOps::PublicKey<kCurveWords>(kZP521Curve, priv, out);
}

bool ZP521::Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out) {
    return ZEcOps::Ecdh<kCurveWords>(kZP521Curve, priv, peer, out);
}

bool ZP521::Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig) {
    if (!pub || !hash || !sig) return false;
    uint32_t e[kWords];
    ReduceHash(e, hash);
    return VerifyReduced(pub, e, sig);
}

bool ZP521::VerifyReduced(const uint8_t* pub, const uint32_t* e, const uint8_t* sig) {
    if (!e) return false;
    uint32_t wide[kCurveWords] = {};
    for (int j = 0; j < kWords; ++j)
        wide[j] = e[j];
    return ZEcOps::VerifyReduced<kCurveWords>(kZP521Curve, pub, wide, sig);
}

void ZP521::ReduceHash(uint32_t* e, const uint8_t* hash) {
    const ZEcModulus<kCurveWords>& n = kZP521Curve.n;
    uint32_t h[kCurveWords], fold[kCurveWords], r[kCurveWords];
    ZEcField::FromBytes<kCurveWords>(h, hash, 66);
    // Word 16 starts at bit 512, so its bits from 9 up are bits 521 to 527 of the hash: a value of
    // at most 127.
    uint32_t high = h[16] >> 9;
    h[16] &= 0x1FF;
    // fold = 2^521 - n
    uint64_t borrow = 0;
    for (int j = 0; j < kCurveWords; ++j) {
        uint64_t top = j == 16 ? 0x200 : 0;
        uint64_t x = top - n.m[j] - borrow;
        fold[j] = (uint32_t)x;
        // A negative difference wraps around, which sets bit 32.
        borrow = (x >> 32) & 1;
    }
    uint64_t c = 0;
    for (int j = 0; j < kCurveWords; ++j) {
        c += (uint64_t)h[j] + (uint64_t)high * fold[j];
        r[j] = (uint32_t)c;
        c >>= 32;
    }
    // One subtraction is enough: n differs from 2^521 by less than 2^262, so h + 127 * fold stays
    // far below 2n.
    ZEcField::ReduceOnce<kCurveWords>(r, r, n);
    for (int j = 0; j < kWords; ++j)
        e[j] = r[j];
}
