// ECDSA signing of P-256 and P-384, apart so that verify-only programs do
// not link the nonce generator.
#include "ZNistCurve.h"

#include "ZEcNistParams.h"
#include "ZEcOps.h"
#include "ZSecureZero.h"

// A null hash clears r || s, 64 bytes for P-256 and 96 for P-384. Otherwise hedge is 0, so the
// same key and hash give the same signature.
template <int32_t Bytes>
bool ZNistCurve<Bytes>::Sign(const uint8_t* priv, const uint8_t* hash, uint8_t* out) {
    if (!hash) {
        if (out) ZSecureZero(out, 2 * Bytes);
        return false;
    }
    return SignHash(priv, hash, Bytes, 0, out);
}

template <int32_t Bytes>
bool ZNistCurve<Bytes>::SignHash(const uint8_t* priv, const uint8_t* hash, int32_t length,
                                 uint32_t hedge, uint8_t* out) {
    return ZEcOps::SignHash<Bytes / 4>(ZEcNistCurve<Bytes>(), priv, hash, length, hedge, out);
}

// Both members are defined in this source, so each curve that signs needs its instantiations here.
template bool ZP256::Sign(const uint8_t*, const uint8_t*, uint8_t*);
template bool ZP256::SignHash(const uint8_t*, const uint8_t*, int32_t, uint32_t, uint8_t*);
template bool ZP384::Sign(const uint8_t*, const uint8_t*, uint8_t*);
template bool ZP384::SignHash(const uint8_t*, const uint8_t*, int32_t, uint32_t, uint8_t*);
