// Header values: RFC 2047 encoded words in both directions and the
// sanitisers that keep control characters (above all CR and LF) out of
// every header value the system writes.
#pragma once

#include "ZString.h"

namespace EMMime {

// Control characters dropped, tab as space. Plain ASCII without "=?", a
// double quote or a backslash comes back as it is; anything else becomes
// one UTF-8 encoded word (B, or Q when asked), never split or folded.
ZString EncodeRfc2047(const char* text, bool qEncoding);

// Decodes every encoded word (B or Q, in any charset DecodeCharset knows)
// and drops white space between adjacent words. Text that is not a valid
// word is copied as it is; a word with an unknown encoding gives nothing.
ZString DecodeRfc2047(const char* value);

// Keeps 0x20-0x7E and 0x80-0xFF, turns a tab into a space, drops the rest.
// The ZString form reads its whole length (embedded NULs are dropped); the
// C-string form stops at the first NUL.
ZString SanitizeHeaderValue(const ZString& value);
ZString SanitizeHeaderCString(const char* text);

} // namespace EMMime
