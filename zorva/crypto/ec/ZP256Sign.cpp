/*
 * P-256 signing through ZEcOps: Sign refuses a null hash, clearing the 64-byte output, and
 * otherwise calls SignHash with length 32 and no hedge.
 */
#include "ZP256.h"

#include "ZEcNistParams.h"
#include "ZEcOps.h"
#include "ZSecureZero.h"

namespace ZP256 {

bool Sign(const uint8_t* priv, const uint8_t* hash, uint8_t* out) {
    if (!hash) {
        if (out) ZSecureZero(out, 64);
        return false;
    }
    return SignHash(priv, hash, 32, 0, out);
}

bool SignHash(const uint8_t* priv, const uint8_t* hash, int32_t length, uint32_t hedge,
              uint8_t* out) {
    return ZEcOps::SignHash<8>(kZP256Curve, priv, hash, length, hedge, out);
}

} // namespace ZP256
