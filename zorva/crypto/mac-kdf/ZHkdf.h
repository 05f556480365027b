// HKDF (RFC 5869) over HMAC, and the TLS 1.3 HKDF-Expand-Label with its
// "tls13 " prefix (RFC 8446, section 7.1).
//
// Expand functions return the bytes written (the requested length) or 0;
// callers treat anything else as failure. A request that makes no sense (null
// output, length out of range) returns 0 or false without writing; every later
// failure zero-fills the requested output.
#pragma once

#include "ZHashType.h"

#include <cstdint>

namespace ZHkdf {

constexpr int32_t kMaxLabel = 249; // label bytes after the prefix
constexpr int32_t kMaxContext = 255;
constexpr int32_t kMaxHkdfLabel = 514;

// Writes the HkdfLabel for output length L, a NUL-terminated label of 1 to
// 249 bytes and a context of 0 to 255 bytes into `out` (room for 10 + label +
// context bytes); returns its length, or 0 when an argument is out of range.
int32_t BuildLabel(int32_t L, const char* label, const void* context, int32_t contextLength,
                   uint8_t* out);

// HKDF-Expand over a 64-byte-block type (Md5, Sha1, Sha256, Sha224) with a
// PRK of hashLength bytes, the type's digest length; L is 1 to 255 * hashLength.
// The info may overlap the output.
int32_t Expand(ZHashType type, int32_t hashLength, const uint8_t* prk, const void* info,
               int32_t infoLength, uint8_t* out, int32_t L);
// The same over a 128-byte-block type (Sha384 to Sha512_256).
int32_t Expand512(ZHashType type, int32_t hashLength, const uint8_t* prk, const void* info,
                  int32_t infoLength, uint8_t* out, int32_t L);

// HKDF-Expand-Label with HMAC-SHA-256 (L 1 to 8160) and HMAC-SHA-384 (L 1 to 12240).
int32_t ExpandLabelSha256(const uint8_t secret[32], const char* label, const void* context,
                          int32_t contextLength, uint8_t* out, int32_t L);
int32_t ExpandLabelSha384(const uint8_t secret[48], const char* label, const void* context,
                          int32_t contextLength, uint8_t* out, int32_t L);

// HKDF-Extract. An empty salt means HashLen zero bytes; empty input is hashed
// as an empty message. False for a null `out` (nothing written) or bad
// lengths (output zero-filled).
bool ExtractSha256(const void* salt, int32_t saltLength, const void* ikm, int32_t ikmLength,
                   uint8_t out[32]);
bool ExtractSha384(const void* salt, int32_t saltLength, const void* ikm, int32_t ikmLength,
                   uint8_t out[48]);

} // namespace ZHkdf
