// RSASSA-PKCS1-v1_5 signatures (RFC 8017 section 8.2) over SHA-256, SHA-384
// and SHA-512. A signature is exactly k bytes, k being n's length from its
// first non-zero byte; `out` must hold k bytes.
#pragma once

#include "ZRsaDigest.h"
#include "ZRsaKey.h"

#include <cstdint>

namespace ZRsa {

// Signs with the private key (n, d). Leaves `out` untouched for a null out,
// a bad message or an empty key; any later failure zeroes n's length in
// bytes of `out`.
bool SignPkcs1(const ZRsaKey* key, const uint8_t* message, int32_t length, const uint8_t* prefix,
               int32_t prefixLength, int32_t hashLength, ZRsaDigestFn digest, uint8_t* out);

// Verifies with the public key (n, e). The block recovered from the
// signature is never parsed: the expected encoding is rebuilt and the two
// are compared whole in constant time.
bool VerifyPkcs1(const ZRsaKey* key, const uint8_t* message, int32_t length,
                 const uint8_t* signature, int32_t signatureLength, const uint8_t* prefix,
                 int32_t prefixLength, int32_t hashLength, ZRsaDigestFn digest);

bool SignPkcs1Sha256(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out);
bool SignPkcs1Sha384(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out);
bool SignPkcs1Sha512(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out);

bool VerifyPkcs1Sha256(const ZRsaKey* key, const uint8_t* message, int32_t length,
                       const uint8_t* signature, int32_t signatureLength);
bool VerifyPkcs1Sha384(const ZRsaKey* key, const uint8_t* message, int32_t length,
                       const uint8_t* signature, int32_t signatureLength);
bool VerifyPkcs1Sha512(const ZRsaKey* key, const uint8_t* message, int32_t length,
                       const uint8_t* signature, int32_t signatureLength);

} // namespace ZRsa
