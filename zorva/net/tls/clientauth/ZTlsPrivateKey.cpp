/*
 * Copies and wipes a private key as one flat block, and derives from it the signature scheme to
 * use and the public half. keyType steers both derivations, so it must be set before them; a wiped
 * key has type kNone and yields neither.
 */
#include "ZTlsPrivateKey.h"

#include "ZCertKey.h"
#include "ZSecureZero.h"

#include <cstring>

void ZTlsPrivateKey::Wipe(ZTlsPrivateKey* key) {
    if (key) ZSecureZero(key, sizeof *key);
}

void ZTlsPrivateKey::Assign(ZTlsPrivateKey* to, const ZTlsPrivateKey* from) {
    // Copying onto itself is skipped, as memcpy must not get overlapping ranges.
    if (to && from && to != from) memcpy(to, from, sizeof *to);
}

namespace {

// Must agree with what Sign accepts, or ChooseScheme would pick a scheme that then fails to sign.
bool CanProduce(int32_t type, uint16_t scheme) {
    switch (type) {
    case ZTlsPrivateKey::kRsa:
        return scheme == 0x0804 || scheme == 0x0805 || scheme == 0x0806;
    case ZTlsPrivateKey::kP256:
        return scheme == 0x0403;
    case ZTlsPrivateKey::kP384:
        return scheme == 0x0503;
    case ZTlsPrivateKey::kEd25519:
        return scheme == 0x0807;
    default:
        return false;
    }
}

} // namespace

// An RSA key offered 0x0403, 0x0805, 0x0804 gets 0x0805: the peer's order decides.
uint16_t ZTlsPrivateKey::ChooseScheme(const ZTlsPrivateKey* key, const uint16_t* schemes,
                                      int32_t count) {
    if (!key || !schemes) return 0;
    for (int32_t i = 0; i < count; i++)
        if (CanProduce(key->keyType, schemes[i])) return schemes[i];
    return 0;
}

bool ZTlsPrivateKey::PublicKey(const ZTlsPrivateKey* key, ZCertKey* out) {
    if (!key || !out) return false;
    // Zeroed first, so fields of other key types read as zero, also when false is returned.
    memset(out, 0, sizeof *out);
    switch (key->keyType) {
    case kRsa:
        // The limits are the sizes of this record's own arrays, checked before the lengths reach
        // memcpy.
        if (key->rsaModulusLength < 1 || key->rsaModulusLength > kMaxModulus ||
            key->rsaPublicExponentLength < 1 || key->rsaPublicExponentLength > 8)
            return false;
        out->keyType = ZCertKey::kRsa;
        memcpy(out->rsaModulus, key->rsaModulus, size_t(key->rsaModulusLength));
        out->rsaModulusLength = key->rsaModulusLength;
        memcpy(out->rsaExponent, key->rsaPublicExponent, size_t(key->rsaPublicExponentLength));
        out->rsaExponentLength = key->rsaPublicExponentLength;
        return true;
    case kP256:
        out->keyType = ZCertKey::kP256;
        memcpy(out->p256, key->ecPublic, 64);
        return true;
    case kP384:
        out->keyType = ZCertKey::kP384;
        memcpy(out->p384, key->ecPublic, 96);
        return true;
    case kEd25519:
        out->keyType = ZCertKey::kEd25519;
        memcpy(out->ed25519, key->ed25519Public, 32);
        return true;
    default:
        return false;
    }
}
