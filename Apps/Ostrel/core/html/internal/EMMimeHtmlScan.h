// Byte-level helpers shared by the HTML functions (ASCII only by design:
// HTML names and URL schemes are ASCII).
#pragma once

#include <cstdint>

#include "ZAscii.h"
#include "ZString.h"

namespace EMHtmlScan {

using ZAscii::IsDigit;
using ZAscii::IsLetter;
using ZAscii::Lower;
using ZAscii::StartsWithNoCase;

// The white space of HTML's tokenizer: tab, LF, FF, CR, space.
inline bool IsHtmlSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
inline bool IsAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// Length of text cut to at most limit bytes, moved back so that a UTF-8
// character straddling the limit is dropped whole.
int32_t CutAtCharBoundary(const char* text, int32_t length, int32_t limit);

// Bounded strlen: stops at limit + 1 so huge inputs are not walked twice.
int32_t LengthUpTo(const char* text, int32_t limit);

// A decoded URL that a browser would fetch from another host: "http:" or
// "https:" (any case) followed by any run of '/' and '\\', or a run of two
// or more of them (protocol-relative). The length of that prefix, 0 when
// the URL is not remote.
int32_t RemotePrefixLength(const char* url, int32_t length);
bool StartsRemote(const char* url, int32_t length);
// The remote URL as browsers fetch it: "http://" or "https://" (the scheme
// of a protocol-relative URL), then what follows the prefix.
ZString CanonicalRemote(const char* url, int32_t length);

// Trims ASCII white space from both ends of [*begin, *end).
void TrimSpan(const char** begin, const char** end);

} // namespace EMHtmlScan
