/*
 * Checks a certificate's signature over its TBS bytes, either with a parsed issuer key or with a
 * raw Ed25519 key. Both functions only test the signature; matching names, dates and extensions is
 * left to the caller.
 */
#include "ZEd25519.h"
#include "ZX509.h"

namespace ZX509 {

bool VerifySignedBy(const uint8_t* cert, int32_t length, const ZCertKey* issuer) {
    const uint8_t *tbs, *oid, *signature;
    int32_t tbsLength, oidLength, signatureLength;
    if (!issuer || !GetTbs(cert, length, &tbs, &tbsLength)) return false;
    if (!GetSignature(cert, length, &oid, &oidLength, &signature, &signatureLength)) return false;
    // The certificate's own signature OID is handed on with the key and the signed bytes.
    return ZCertKey::VerifySignature(issuer, oid, oidLength, tbs, tbsLength, signature,
                                     signatureLength);
}

bool VerifySignedByEd25519(const uint8_t* cert, int32_t length, const uint8_t key[32]) {
    static const uint8_t kEd25519[] = {0x2B, 0x65, 0x70};
    const uint8_t *tbs, *oid, *signature;
    int32_t tbsLength, oidLength, signatureLength;
    if (!key || !GetTbs(cert, length, &tbs, &tbsLength)) return false;
    if (!GetSignature(cert, length, &oid, &oidLength, &signature, &signatureLength)) return false;
    // The OID length is tested before its bytes are indexed, and the signature must be 64 bytes
    // because Verify receives no length for it.
    if (oidLength != 3 || oid[0] != kEd25519[0] || oid[1] != kEd25519[1] || oid[2] != kEd25519[2] ||
        signatureLength != 64) {
        return false;
    }
    return ZEd25519::Verify(key, tbs, tbsLength, signature);
}

} // namespace ZX509
