/*
 * P-384 public keys, ECDH and verification, forwarded to the shared ZEcOps code with 12 words and
 * the constants in kZP384Curve.
 */
#include "ZP384.h"

#include "ZEcNistParams.h"
#include "ZEcOps.h"

namespace ZP384 {

bool PublicKey(const uint8_t* priv, uint8_t* out) {
    return ZEcOps::PublicKey<12>(kZP384Curve, priv, out);
}

bool Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out) {
    return ZEcOps::Ecdh<12>(kZP384Curve, priv, peer, out);
}

bool Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig) {
    // Null is refused before the fixed length 48 is attached.
    return hash && VerifyHash(pub, hash, 48, sig);
}

bool VerifyHash(const uint8_t* pub, const uint8_t* hash, int32_t length, const uint8_t* sig) {
    return ZEcOps::VerifyHash<12>(kZP384Curve, pub, hash, length, sig);
}

} // namespace ZP384
