// Punycode (RFC 3492) encoding of one label's code points.
#pragma once

#include "ZString.h"

#include <cstdint>

namespace ZPunycode {

// The encoded label without the "xn--" prefix. Empty for a code point
// above 0x10FFFF or in the surrogate range, an overflow of the 32-bit delta,
// a negative count or a null array with a positive count.
ZString Encode(const uint32_t* codePoints, int32_t count);

} // namespace ZPunycode
