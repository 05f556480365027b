// The first PEM block of a text (RFC 7468) decoded to its bytes.
#pragma once

#include <cstdint>

namespace ZPem {

// Decodes the first "-----BEGIN <label>-----" block into `out`; returns the
// byte count (0 for an empty body) or -1. With `expectedLabel` the label
// must equal it. Whitespace in the body is skipped; padding must be exact
// and the bits it drops zero. After a failure past the label, the bytes
// written so far are wiped.
int32_t Decode(const char* text, int32_t length, const char* expectedLabel, uint8_t* out,
               int32_t capacity);
// 1 to 64 printable ASCII characters, none of them '-'.
bool IsValidLabel(const char* label, int32_t length);

} // namespace ZPem
