// RSASSA-PSS signatures with MGF1 (RFC 8017 sections 8.1, 9.1 and B.2.1).
// One hash serves the message digest, M' and MGF1. Signatures are k bytes,
// k being n's length from its first non-zero byte.
//
// Salt length codes: kSaltHashLength (-1) means the hash length, for signing
// and verification; kSaltAny (-2) reads the salt length from the encoded
// message (verification only); kSaltMax (-3) is the largest salt that fits,
// emLen - hash length - 2 (signing only). Other negative values are refused.
#pragma once

#include "ZRsaDigest.h"
#include "ZRsaKey.h"

#include <cstdint>

namespace ZRsa {

inline constexpr int32_t kSaltHashLength = -1;
inline constexpr int32_t kSaltAny = -2;
inline constexpr int32_t kSaltMax = -3;

// mask = MGF1(seed) of maskLength bytes. False, mask untouched, for a null
// mask or maskLength <= 0; false with the mask zeroed for other bad arguments.
bool Mgf1(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* seed, int32_t seedLength,
          uint8_t* mask, int32_t maskLength);

// EMSA-PSS encoding of mHash with the given salt into (emBits + 7) / 8 bytes.
bool EncodePss(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* mHash,
               const uint8_t* salt, int32_t saltLength, int32_t emBits, uint8_t* out);
// EMSA-PSS verification of an emLen-byte EM against mHash. The salt length
// may be kSaltHashLength or kSaltAny.
bool VerifyPssEncoding(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* mHash,
                       const uint8_t* em, int32_t emLength, int32_t emBits, int32_t saltLength);

// Signs with the given salt; deterministic. `out` receives k bytes; it is
// left untouched for a null out, a bad message or salt, or an empty key, and
// zeroed on any later failure.
bool SignPssWithSalt(ZRsaPssDigestFn digest, int32_t hashLength, const ZRsaKey* key,
                     const uint8_t* message, int32_t length, const uint8_t* salt,
                     int32_t saltLength, uint8_t* out);
// Signs with a fresh random salt of the given length (or code).
bool SignPss(ZRsaPssDigestFn digest, int32_t hashLength, const ZRsaKey* key, const uint8_t* message,
             int32_t length, uint8_t* out, int32_t saltLength);
bool VerifyPss(ZRsaPssDigestFn digest, int32_t hashLength, const ZRsaKey* key,
               const uint8_t* message, int32_t length, const uint8_t* signature,
               int32_t signatureLength, int32_t saltLength);

bool SignPssSha256(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out,
                   int32_t saltLength);
bool SignPssSha384(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out,
                   int32_t saltLength);
bool SignPssSha512(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out,
                   int32_t saltLength);

bool VerifyPssSha256(const ZRsaKey* key, const uint8_t* message, int32_t length,
                     const uint8_t* signature, int32_t signatureLength, int32_t saltLength);
bool VerifyPssSha384(const ZRsaKey* key, const uint8_t* message, int32_t length,
                     const uint8_t* signature, int32_t signatureLength, int32_t saltLength);
bool VerifyPssSha512(const ZRsaKey* key, const uint8_t* message, int32_t length,
                     const uint8_t* signature, int32_t signatureLength, int32_t saltLength);

} // namespace ZRsa
