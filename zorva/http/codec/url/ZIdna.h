// Host names to their ASCII form: every label with a code point of 0x80 or
// above becomes "xn--" and its punycode. No case folding, normalisation or
// IDNA validity rules: an ASCII label comes back byte for byte.
#pragma once

#include "ZString.h"

#include <cstdint>

namespace ZIdna {

// Empty when the host is invalid: ill-formed UTF-8, a label of more than
// 256 code points, or an encoded label longer than 63 bytes.
ZString ToAscii(const char* host, int32_t length);
ZString ToAscii(const char* host);

} // namespace ZIdna

// An empty host is returned as it is; otherwise ZIdna::ToAscii.
ZString ZHostToAscii(const ZString& host);
