/*
 * P-256 public keys, ECDH and verification, forwarded to the shared ZEcOps code with 8 words and
 * the constants in kZP256Curve.
 */
#include "ZP256.h"

#include "ZEcNistParams.h"
#include "ZEcOps.h"

namespace ZP256 {

bool PublicKey(const uint8_t* priv, uint8_t* out) {
    return ZEcOps::PublicKey<8>(kZP256Curve, priv, out);
}

bool Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out) {
    return ZEcOps::Ecdh<8>(kZP256Curve, priv, peer, out);
}

bool Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig) {
    // Null is refused before the fixed length 32 is attached.
    return hash && VerifyHash(pub, hash, 32, sig);
}

bool VerifyHash(const uint8_t* pub, const uint8_t* hash, int32_t length, const uint8_t* sig) {
    return ZEcOps::VerifyHash<8>(kZP256Curve, pub, hash, length, sig);
}

} // namespace ZP256
