// TLS 1.2 (RFC 5246) with the ECDHE-AES-GCM suites of RFC 5289: the
// messages the client writes and reads, the PRF and its uses, the record
// protection of RFC 5288 and the ServerKeyExchange signature check. Pure
// functions over caller buffers; ZTlsConnection::Handshake12 drives them.
#pragma once

#include <cstdint>

struct ZCertKey;

struct ZTls12ServerHello {
    const uint8_t* random; // 32 bytes
    uint16_t suite;
};

struct ZTls12KeyExchange {
    uint16_t group;        // 0x0017 or 0x0018
    const uint8_t* point;  // 0x04 || x || y
    int32_t pointLength;   // 65 or 97
    const uint8_t* params; // curve type, group, point length, point
    int32_t paramsLength;
    uint16_t scheme;
    const uint8_t* signature;
    int32_t signatureLength; // 1..600
};

struct ZTls12CertificateRequest {
    const uint8_t* types;
    int32_t typeCount;
    const uint8_t* schemes; // big-endian pairs
    int32_t schemeCount;
};

namespace ZTls12 {

constexpr int32_t kMaxRecordBody = 0x4800;
constexpr int32_t kMaxPlaintext = 16384;
constexpr int32_t kRecordOverhead = 24; // explicit nonce and tag
constexpr int32_t kMaxSignature = 600;

// The ClientHello message (type 1) offering `suites` (null: the four
// suites, C02B C02F C02C C030) with server_name (for a name of 1..255
// bytes), supported_groups P-256/P-384, uncompressed points and nine
// signature schemes. Its length, or -1 (room below name + 94 + 2 x count,
// a name above 255 bytes, count outside 0..16).
int32_t WriteClientHello(const uint8_t clientRandom[32], const char* serverName, int32_t nameLength,
                         uint8_t* out, int32_t room, const uint16_t* suites, int32_t count);
// ClientKeyExchange with the point (1..255 bytes); its length or -1.
int32_t WriteClientKeyExchange(const uint8_t* point, int32_t length, uint8_t* out, int32_t room);
// Finished: 14 00 00 0C and the verify data; 16.
int32_t WriteFinished(const uint8_t verifyData[12], uint8_t* out);

// Key length (16, 32), SHA-384 PRF and ECDSA signature of one of the four
// suites; false for any other.
bool SuiteParams(uint16_t suite, int32_t* keyLength, bool* sha384, bool* ecdsa);

// P_SHA256 / P_SHA384 over label || seed (together at most 512 bytes,
// else false with nothing produced).
bool PrfSha256(const uint8_t* secret, int32_t secretLength, const char* label, const uint8_t* seed,
               int32_t seedLength, uint8_t* out, int32_t outLength);
bool PrfSha384(const uint8_t* secret, int32_t secretLength, const char* label, const uint8_t* seed,
               int32_t seedLength, uint8_t* out, int32_t outLength);
bool Prf(bool sha384, const uint8_t* secret, int32_t secretLength, const char* label,
         const uint8_t* seed, int32_t seedLength, uint8_t* out, int32_t outLength);
// "master secret" over client random || server random.
bool MasterSecret(bool sha384, const uint8_t* preMaster, int32_t length,
                  const uint8_t clientRandom[32], const uint8_t serverRandom[32], uint8_t out[48]);
// "key expansion" over server random || client random: 2 x keyLength + 8
// bytes (client key, server key, client salt, server salt).
bool KeyExpansion(bool sha384, const uint8_t master[48], const uint8_t serverRandom[32],
                  const uint8_t clientRandom[32], int32_t keyLength, uint8_t* out);
// "client finished" or "server finished" over the transcript hash (32 or
// 48 bytes by the PRF).
bool FinishedVerifyData(bool sha384, const uint8_t master[48], bool client,
                        const uint8_t* transcriptHash, uint8_t out[12]);

// Record bodies (RFC 5288): explicit nonce || ciphertext || tag. Seal:
// plaintext of 0..16384 bytes, out needs length + 24; returns length + 24 or
// -1. Open: a body of at least 24 bytes with a plaintext of at most 16384;
// returns the plaintext length, or -1 (out zeroed) on a bad tag.
int32_t Seal(const uint8_t* key, int32_t keyLength, const uint8_t salt[4], uint64_t sequence,
             uint8_t type, uint16_t version, const uint8_t* data, int32_t length, uint8_t* out);
int32_t Open(const uint8_t* key, int32_t keyLength, const uint8_t salt[4], uint64_t sequence,
             uint8_t type, uint16_t version, const uint8_t* body, int32_t length, uint8_t* out);

// Readers of the server's message bodies (after the 4-byte header).
bool ParseServerHello(const uint8_t* body, int32_t length, ZTls12ServerHello* out);
// The first certificate of a Certificate message body.
bool ParseCertificateLeaf(const uint8_t* body, int32_t length, const uint8_t** leaf,
                          int32_t* leafLength);
bool ParseServerKeyExchange(const uint8_t* body, int32_t length, ZTls12KeyExchange* out);
bool ParseCertificateRequest(const uint8_t* body, int32_t length, ZTls12CertificateRequest* out);

// The digest a scheme's hash byte names (4 SHA-256, 5 SHA-384, 6 SHA-512
// and the PSS schemes 0x0804..0x0806): its length, or 0.
int32_t HashForScheme(uint16_t scheme, const uint8_t* data, int32_t length, uint8_t out[64]);
// The ServerKeyExchange signature over client random || server random ||
// params under the leaf's key: RSA-PSS (salt = hash length), RSA PKCS#1
// v1.5 or ECDSA (DER) on any of the key's curves.
bool VerifyServerKeyExchange(const ZCertKey* key, uint16_t scheme, const uint8_t clientRandom[32],
                             const uint8_t serverRandom[32], const uint8_t* params,
                             int32_t paramsLength, const uint8_t* signature,
                             int32_t signatureLength);

} // namespace ZTls12
