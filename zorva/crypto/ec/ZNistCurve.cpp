// Keys, ECDH and verification of the NIST curves: the curve code written
// once for every word count (ZEcOps), bound to each curve's constants.
#include "ZNistCurve.h"

#include "ZEcNistParams.h"
#include "ZEcOps.h"

#include <cstring>

// Bytes / 4 is the number of 32-bit words, 8 for P-256 and 12 for P-384, so Bytes must be a
// multiple of 4.
template <int32_t Bytes>
bool ZNistCurve<Bytes>::PublicKey(const uint8_t* priv, uint8_t* out) {
    return ZEcOps::PublicKey<Bytes / 4>(ZEcNistCurve<Bytes>(), priv, out);
}

template <int32_t Bytes>
bool ZNistCurve<Bytes>::Ecdh(const uint8_t* priv, const uint8_t* peer, uint8_t* out) {
    return ZEcOps::Ecdh<Bytes / 4>(ZEcNistCurve<Bytes>(), priv, peer, out);
}

template <int32_t Bytes>
bool ZNistCurve<Bytes>::Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig) {
    // The null check comes first so that a missing digest is not passed on with a length of Bytes.
    return hash && VerifyHash(pub, hash, Bytes, sig);
}

template <int32_t Bytes>
bool ZNistCurve<Bytes>::VerifyHash(const uint8_t* pub, const uint8_t* hash, int32_t length,
                                   const uint8_t* sig) {
    return ZEcOps::VerifyHash<Bytes / 4>(ZEcNistCurve<Bytes>(), pub, hash, length, sig);
}

// The header only declares the members, so each one defined here must be instantiated here for
// callers to link. Sign and SignHash are instantiated beside their own definitions.
template bool ZP256::PublicKey(const uint8_t*, uint8_t*);
template bool ZP256::Ecdh(const uint8_t*, const uint8_t*, uint8_t*);
template bool ZP256::Verify(const uint8_t*, const uint8_t*, const uint8_t*);
template bool ZP256::VerifyHash(const uint8_t*, const uint8_t*, int32_t, const uint8_t*);
template bool ZP384::PublicKey(const uint8_t*, uint8_t*);
template bool ZP384::Ecdh(const uint8_t*, const uint8_t*, uint8_t*);
template bool ZP384::Verify(const uint8_t*, const uint8_t*, const uint8_t*);
template bool ZP384::VerifyHash(const uint8_t*, const uint8_t*, int32_t, const uint8_t*);

namespace ZEcdsa {

// Bad pointers or lengths return with out untouched. The two buffers must not overlap, as memcpy
// is used.
void FitHash(uint8_t* out, int32_t size, const uint8_t* digest, int32_t digestLength) {
    if (!out || !digest || size <= 0 || digestLength <= 0) return;
    if (digestLength >= size) {
        memcpy(out, digest, size);
        return;
    }
    // A 32-byte digest for size 48 gets 16 zero bytes in front, which keeps its big-endian value.
    memset(out, 0, size - digestLength);
    memcpy(out + size - digestLength, digest, digestLength);
}

} // namespace ZEcdsa
