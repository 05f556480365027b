/*
 * Extracts the public key of a certificate as raw bytes for Ed25519, three NIST curves and RSA.
 * Each getter goes through KeyBits, which finds the key's BIT STRING and demands that the
 * AlgorithmIdentifier equal one fixed byte sequence, parameters included. ReadPublicKey tries the
 * getters in turn and records the type of the one that succeeds, together with a hash of the
 * subject name. Because the identifiers differ, at most one getter can accept a given certificate.
 */
#include "ZDer.h"
#include "ZSha256.h"
#include "ZX509.h"
#include "ZX509Walk.h"

#include <cstring>

namespace ZX509 {
namespace {

const uint8_t kEd25519Alg[] = {0x06, 0x03, 0x2B, 0x65, 0x70};
const uint8_t kP256Alg[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
                            0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
const uint8_t kP384Alg[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02,
                            0x01, 0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22};
const uint8_t kP521Alg[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02,
                            0x01, 0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x23};
const uint8_t kRsaAlg[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                           0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// The BIT STRING content (unused-bits byte included) of a key whose
// AlgorithmIdentifier content is exactly `alg`.
bool KeyBits(const uint8_t* cert, int32_t length, const uint8_t* alg, int32_t algLength,
             const uint8_t** bits, int32_t* bitsLength) {
    const uint8_t* found;
    int32_t foundLength;
    if (!ZX509Walk::SpkiParts(cert, length, &found, &foundLength, bits, bitsLength)) return false;
    return foundLength == algLength && memcmp(found, alg, size_t(algLength)) == 0;
}

// Accepts only an uncompressed point: a zero unused-bits byte, the marker 0x04, then both
// coordinates. P-256 therefore needs n == 66, and `out` receives the 64 bytes after the two prefix
// bytes.
bool EcPoint(const uint8_t* cert, int32_t length, const uint8_t* alg, int32_t algLength,
             int32_t pointLength, uint8_t* out) {
    const uint8_t* bits;
    int32_t n;
    if (!out || !KeyBits(cert, length, alg, algLength, &bits, &n)) return false;
    if (n != pointLength + 2 || bits[0] != 0x00 || bits[1] != 0x04) return false;
    memcpy(out, bits + 2, pointLength);
    return true;
}

} // namespace

bool GetEd25519Key(const uint8_t* cert, int32_t length, uint8_t out[32]) {
    const uint8_t* bits;
    int32_t n;
    if (!out || !KeyBits(cert, length, kEd25519Alg, sizeof kEd25519Alg, &bits, &n)) return false;
    // One unused-bits byte, which must be zero, plus the 32-byte key.
    if (n != 33 || bits[0] != 0x00) return false;
    memcpy(out, bits + 1, 32);
    return true;
}

bool GetP256Key(const uint8_t* cert, int32_t length, uint8_t out[64]) {
    return EcPoint(cert, length, kP256Alg, sizeof kP256Alg, 64, out);
}

bool GetP384Key(const uint8_t* cert, int32_t length, uint8_t out[96]) {
    return EcPoint(cert, length, kP384Alg, sizeof kP384Alg, 96, out);
}

// A 521-bit coordinate takes 66 bytes, hence 132 for the pair.
bool GetP521Key(const uint8_t* cert, int32_t length, uint8_t out[132]) {
    return EcPoint(cert, length, kP521Alg, sizeof kP521Alg, 132, out);
}

bool GetRsaKey(const uint8_t* cert, int32_t length, uint8_t* modulus, int32_t modulusCapacity,
               int32_t* modulusLength, uint8_t* exponent, int32_t exponentCapacity,
               int32_t* exponentLength) {
    const uint8_t* bits;
    int32_t n;
    if (!KeyBits(cert, length, kRsaAlg, sizeof kRsaAlg, &bits, &n)) return false;
    if (n < 2 || bits[0] != 0x00) return false;
    const uint8_t* content;
    int32_t contentLength;
    // Inside the BIT STRING is one SEQUENCE of modulus and exponent, which must fill the bits
    // exactly.
    if (!ZX509Walk::Whole(bits + 1, n - 1, ZDer::kSequence, &content, &contentLength)) {
        return false;
    }
    // The return value is the number of bytes the INTEGER took up, so it locates the exponent; a
    // negative value means it was unreadable or did not fit.
    int32_t used =
        ZDer::ReadUnsignedInteger(content, contentLength, modulus, modulusCapacity, modulusLength);
    if (used < 0) return false;
    int32_t usedExp = ZDer::ReadUnsignedInteger(content + used, contentLength - used, exponent,
                                                exponentCapacity, exponentLength);
    // Nothing may follow the exponent. On false the caller's modulus and exponent buffers may
    // already have been written.
    return usedExp >= 0 && used + usedExp == contentLength;
}

// On false keyType is left as it was, but hasSubjectHash and subjectHash may already be set.
bool ReadPublicKey(const uint8_t* cert, int32_t length, ZCertKey* key) {
    if (!cert || length <= 0 || !key) return false;
    key->hasSubjectHash = false;
    const uint8_t* subject;
    int32_t subjectLength;
    // An empty Name is still a two-byte SEQUENCE header, so a length above 2 means there is
    // something to hash. The hash covers the whole encoding, header included.
    if (GetSubject(cert, length, &subject, &subjectLength) && subjectLength > 2) {
        ZSha256::Hash(subject, subjectLength, key->subjectHash);
        key->hasSubjectHash = true;
    }
    if (GetEd25519Key(cert, length, key->ed25519)) {
        key->keyType = ZCertKey::kEd25519;
    } else if (GetP256Key(cert, length, key->p256)) {
        key->keyType = ZCertKey::kP256;
    } else if (GetP384Key(cert, length, key->p384)) {
        key->keyType = ZCertKey::kP384;
    } else if (GetP521Key(cert, length, key->p521)) {
        key->keyType = ZCertKey::kP521;
    } else if (GetRsaKey(cert, length, key->rsaModulus, ZCertKey::kMaxModulus,
                         &key->rsaModulusLength, key->rsaExponent, ZCertKey::kMaxExponent,
                         &key->rsaExponentLength)) {
        key->keyType = ZCertKey::kRsa;
    } else {
        return false;
    }
    return true;
}

} // namespace ZX509
