// The server's TLS 1.3 CertificateVerify: a signature, under the leaf
// certificate's key, over 64 spaces, "TLS 1.3, server CertificateVerify",
// a zero byte and the transcript hash through the Certificate.
#pragma once

#include "ZCertKey.h"

#include <cstdint>

namespace ZTls13 {

// The signed content for a hash of 32 or 48 bytes; its length (98 + hash
// length), or -1 for another hash length.
int32_t ServerVerifyContent(const uint8_t* transcriptHash, int32_t hashLength, uint8_t out[146]);

// One scheme each; the key's type must be the scheme's. ECDSA signatures
// are DER; RSA-PSS uses the salt of the hash length.
bool VerifyCvP256(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                  int32_t length, int32_t hashLength);
bool VerifyCvP384(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                  int32_t length, int32_t hashLength);
bool VerifyCvP521(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                  int32_t length, int32_t hashLength);
bool VerifyCvRsaPss256(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                       int32_t length, int32_t hashLength);
bool VerifyCvRsaPss384(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                       int32_t length, int32_t hashLength);
bool VerifyCvRsaPss512(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                       int32_t length, int32_t hashLength);
bool VerifyCvEd25519(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                     int32_t length, int32_t hashLength);
// By scheme: 0x0403, 0x0503, 0x0603, 0x0804, 0x0805, 0x0806, 0x0807; any
// other scheme fails.
bool VerifyCv(uint16_t scheme, const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
              int32_t length, int32_t hashLength);

} // namespace ZTls13
