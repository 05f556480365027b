// One public key taken from a certificate, as a plain value record: the
// issuer key of a signature check and the form of a trust anchor. Only the
// field of `keyType` is meaningful; zero the whole record before filling it
// (a zeroed record holds no key and verifies nothing).
#pragma once

#include <cstdint>

struct ZCertKey {
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kP256 = 1;
    static constexpr int32_t kRsa = 2;
    static constexpr int32_t kP384 = 3;
    static constexpr int32_t kP521 = 4;
    static constexpr int32_t kEd25519 = 5;
    static constexpr int32_t kMaxModulus = 600;
    static constexpr int32_t kMaxExponent = 8;

    int32_t keyType;
    uint8_t ed25519[32];
    uint8_t p256[64]; // x || y, big-endian
    uint8_t rsaModulus[kMaxModulus];
    int32_t rsaModulusLength;
    uint8_t rsaExponent[kMaxExponent];
    int32_t rsaExponentLength;
    uint8_t p384[96];
    uint8_t p521[132];
    bool hasSubjectHash;
    uint8_t subjectHash[32]; // SHA-256 of the subject Name, header included

    // Verifies `signature` over `data` under the algorithm whose OID content
    // is given. Accepted: ECDSA with SHA-256/384/512 on any of the three
    // curves, PKCS#1 v1.5 RSA with SHA-256/384/512, and Ed25519. SHA-1, MD5,
    // PSS and everything else never verify.
    static bool VerifySignature(const ZCertKey* key, const uint8_t* oid, int32_t oidLength,
                                const uint8_t* data, int32_t length, const uint8_t* signature,
                                int32_t signatureLength);
    // ECDSA over a ready digest with a P-256, P-384 or P-521 key and a DER
    // Ecdsa-Sig-Value; false for every other key type.
    static bool VerifyEcdsaDer(const ZCertKey* key, const uint8_t* digest, int32_t digestLength,
                               const uint8_t* der, int32_t derLength);
    // Both hold the same key (type and the fields of that type).
    static bool Same(const ZCertKey* a, const ZCertKey* b);
    // RSA modulus size in bits (0 for other key types), for key-size policy.
    static int32_t RsaBits(const ZCertKey* key);
};
