// Base64 of RFC 4648 on raw memory; ZBytes::ToBase64 and FromBase64 are
// built on these. The encoder writes the standard alphabet with "="
// padding and no line breaks; the SSSE3 path gives the same text.
#pragma once

#include <cstdint>

// Characters for n input bytes, padding included: (n + 2) / 3 × 4.
inline int64_t ZBase64EncodedLength(int64_t n) {
    return (n + 2) / 3 * 4;
}

// Writes ZBase64EncodedLength(n) characters to out, no terminator.
void ZBase64Encode(const uint8_t* in, int32_t n, char* out);
// The portable encoder alone.
void ZBase64EncodeScalar(const uint8_t* in, int32_t n, char* out);
