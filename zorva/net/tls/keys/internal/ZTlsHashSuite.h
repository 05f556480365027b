// The hash-dependent primitives of the key schedule behind one table, so
// each step is written once for SHA-256 and SHA-384.
#pragma once

#include "ZTls13.h"

#include <cstdint>

struct ZTlsHashSuite {
    int32_t length; // 32 or 48
    // HKDF-Extract; an empty salt means hash-length zero bytes.
    bool (*extract)(const void* salt, int32_t saltLength, const void* ikm, int32_t ikmLength,
                    uint8_t* out);
    // HKDF-Expand-Label with the "tls13 " prefix; the bytes written or 0.
    int32_t (*expandLabel)(const uint8_t* secret, const char* label, const void* context,
                           int32_t contextLength, uint8_t* out, int32_t outLength);
    void (*hmac)(const void* key, int32_t keyLength, const void* data, int32_t length,
                 uint8_t* out);
    // The digest as bytes (big-endian words for SHA-384).
    void (*hash)(const void* data, int32_t length, uint8_t* out);

    static const ZTlsHashSuite kSha256;
    static const ZTlsHashSuite kSha384;
    // By hash length: kSha384 for 48, kSha256 for 32, null otherwise.
    static const ZTlsHashSuite* ForLength(int32_t hashLength);
};

// The key schedule steps over a hash suite (ZTls13.h has their meaning).
namespace ZTls13Steps {
bool EarlySecret(const ZTlsHashSuite& h, const uint8_t* psk, int32_t length, uint8_t* out);
bool DerivedExtract(const ZTlsHashSuite& h, const uint8_t* secret, const uint8_t* ikm,
                    int32_t ikmLength, uint8_t* out);
bool ExpandSecret(const ZTlsHashSuite& h, const uint8_t* secret, const char* label,
                  const uint8_t* context, int32_t contextLength, uint8_t* out);
bool TrafficKeys(const ZTlsHashSuite& h, const uint8_t* secret, int32_t keyLength, uint8_t* key,
                 uint8_t* iv);
bool FinishedMac(const ZTlsHashSuite& h, const uint8_t* secret, const uint8_t* hash, uint8_t* out);
bool CheckFinished(const ZTlsHashSuite& h, const uint8_t* secret, const uint8_t* hash,
                   const uint8_t* received, int32_t length);
bool HashHello(const ZTlsHashSuite& h, const uint8_t* clientHello, int32_t clientLength,
               const uint8_t* serverHello, int32_t serverLength, uint8_t* out);
// Both directions' keys and IVs of an epoch from its two secrets.
bool EpochKeys(const ZTlsHashSuite& h, int32_t keyLength, ZTls13Epoch* epoch);
} // namespace ZTls13Steps
