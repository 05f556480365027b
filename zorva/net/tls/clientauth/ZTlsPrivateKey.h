// ZTlsPrivateKey: the client's private key for TLS client authentication, a
// fixed-size plain record filled by its user, copied whole by Assign and
// zeroed whole by Wipe. Only the fields of `keyType` are meaningful. RSA
// keys are the modulus with the private exponent (no CRT form).
#pragma once

#include <cstdint>

struct ZCertKey;

struct ZTlsPrivateKey {
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kRsa = 1;
    static constexpr int32_t kP256 = 2;
    static constexpr int32_t kP384 = 3;
    static constexpr int32_t kEd25519 = 4;
    static constexpr int32_t kMaxModulus = 512;

    int32_t keyType;
    uint8_t rsaModulus[kMaxModulus]; // big-endian
    int32_t rsaModulusLength;
    uint8_t rsaPublicExponent[8];
    int32_t rsaPublicExponentLength;
    uint8_t rsaPrivateExponent[kMaxModulus];
    int32_t rsaPrivateExponentLength;
    uint8_t ecPrivate[48];      // 32 bytes for P-256, 48 for P-384
    uint8_t ecPublic[96];       // x || y: 64 bytes for P-256, 96 for P-384
    uint8_t ed25519KeyPair[64]; // seed || public key
    uint8_t ed25519Public[32];

    // All zero, type none.
    ZTlsPrivateKey() { Wipe(this); }

    static void Wipe(ZTlsPrivateKey* key);
    static void Assign(ZTlsPrivateKey* to, const ZTlsPrivateKey* from);
    // The first of the peer's schemes (in its order) this key can produce:
    // RSA 0x0804/0x0805/0x0806 (PSS), P-256 0x0403, P-384 0x0503, Ed25519
    // 0x0807; 0 for none, a key of type none or a null list.
    static uint16_t ChooseScheme(const ZTlsPrivateKey* key, const uint16_t* schemes, int32_t count);
    // Signs `data` with `scheme`: ECDSA as DER (room 72 for P-256, 104 for
    // P-384), Ed25519 (room 64), RSA-PSS with salt = hash length (room at
    // least the modulus length). False for a scheme the key cannot make.
    static bool Sign(const ZTlsPrivateKey* key, uint16_t scheme, const uint8_t* data,
                     int32_t length, uint8_t* out, int32_t room, int32_t* outLength);
    // RSASSA-PKCS1-v1_5 for schemes 0x0401/0x0501/0x0601 of an RSA key (TLS
    // 1.2 only); room at least the modulus length.
    static bool SignPkcs1(const ZTlsPrivateKey* key, uint16_t scheme, const uint8_t* data,
                          int32_t length, uint8_t* out, int32_t room, int32_t* outLength);
    // The public half as a certificate key (for matching the chain's leaf).
    static bool PublicKey(const ZTlsPrivateKey* key, ZCertKey* out);
};
