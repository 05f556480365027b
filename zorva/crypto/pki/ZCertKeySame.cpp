/*
 * Compares two public keys by type and then by that type's fields alone, ignoring the subject
 * hash.
 */
#include "ZCertKey.h"

#include <cstring>

bool ZCertKey::Same(const ZCertKey* a, const ZCertKey* b) {
    if (!a || !b || a->keyType != b->keyType) return false;
    switch (a->keyType) {
    case kEd25519:
        return memcmp(a->ed25519, b->ed25519, 32) == 0;
    case kP256:
        return memcmp(a->p256, b->p256, 64) == 0;
    case kP384:
        return memcmp(a->p384, b->p384, 96) == 0;
    case kP521:
        return memcmp(a->p521, b->p521, 132) == 0;
    case kRsa:
        // The lengths must match before the bytes are compared, since one length then serves both
        // buffers and a prefix cannot pass as equal.
        return a->rsaModulusLength == b->rsaModulusLength &&
               a->rsaExponentLength == b->rsaExponentLength &&
               memcmp(a->rsaModulus, b->rsaModulus, size_t(a->rsaModulusLength)) == 0 &&
               memcmp(a->rsaExponent, b->rsaExponent, size_t(a->rsaExponentLength)) == 0;
    // Records without a known key type are not equal even to themselves.
    default:
        return false;
    }
}
