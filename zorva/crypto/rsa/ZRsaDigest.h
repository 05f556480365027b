// The hashes of the RSA signature schemes, in the two shapes the schemes
// call them through, and the DER DigestInfo prefixes of PKCS#1 v1.5.
#pragma once

#include <cstdint>

// Writes the whole digest of (message, length) to `out`, a zeroed 64-byte buffer.
using ZRsaDigestFn = void (*)(const uint8_t* message, int32_t length, uint8_t* out);
// Writes the first min(outLength, digest length) digest bytes; nothing when
// outLength <= 0. Serves PSS and MGF1.
using ZRsaPssDigestFn = void (*)(const uint8_t* data, int32_t length, uint8_t* out,
                                 int32_t outLength);

namespace ZRsa {

inline constexpr int32_t kMaxDigestBytes = 64;
inline constexpr int32_t kDigestInfoPrefixBytes = 19;

extern const uint8_t kDigestInfoSha256[kDigestInfoPrefixBytes];
extern const uint8_t kDigestInfoSha384[kDigestInfoPrefixBytes];
extern const uint8_t kDigestInfoSha512[kDigestInfoPrefixBytes];

void DigestSha256(const uint8_t* message, int32_t length, uint8_t* out);
void DigestSha384(const uint8_t* message, int32_t length, uint8_t* out);
void DigestSha512(const uint8_t* message, int32_t length, uint8_t* out);

void PssDigestSha256(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength);
void PssDigestSha384(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength);
void PssDigestSha512(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength);

} // namespace ZRsa
