// The transfer encodings of MIME bodies: base64 and quoted-printable. The
// decoders are tolerant (they never fail; what cannot be read is skipped or
// copied as described per function). Lengths of 0 on a decoder mean the
// text is NUL-terminated.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

namespace EMMime {

// Standard alphabet with "=" padding. With wrap, lines of exactly 76
// characters joined by CR LF, the last one shorter and never followed by
// a line end. Empty for null bytes or length 0.
ZString EncodeBase64(const uint8_t* bytes, int32_t length, bool wrap);

// Reads both the standard and the URL-safe alphabet and skips every other
// byte. Each group of four values gives three bytes less one per "=", so
// concatenated padded base64 decodes whole; an unpadded final group of 2 or
// 3 values gives its 1 or 2 bytes, a lone final value is dropped.
ZBytes DecodeBase64(const char* text, int32_t length);

// Text parts of outgoing mail: line ends become CR LF, lines stay within 76
// characters through "=" soft breaks, white space before a line end and
// every byte outside 0x21-0x7E (and "=") is written as "=XX".
ZString EncodeQuotedPrintable(const uint8_t* bytes, int32_t length);

// "=XX" (either case) gives the byte, "=" before a line end is a soft break,
// any other "=" is kept as it is.
ZBytes DecodeQuotedPrintable(const char* text, int32_t length);

} // namespace EMMime
