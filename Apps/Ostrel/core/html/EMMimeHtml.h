// HTML made safe for the page that shows mail, and HTML <-> text helpers.
//
// The sanitiser is a security boundary: its output is shown in the page that
// holds the native bridge. Whatever it writes is rebuilt from an allow-list
// of 31 tags, with every attribute value re-escaped, so nothing in the output
// can open a script, event handler, form, frame, <base>, <meta> or remote
// fetch (with blocking on) however the input is encoded.
//
// None of these functions fails: malformed markup is read as far as it goes.
// Inputs are NUL-terminated UTF-8; a null pointer reads as "".
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

// Longest input each function reads; longer input is cut back to the start
// of the UTF-8 character that straddles the limit.
inline constexpr int32_t kSanitizeInputLimit = 4 * 1024 * 1024;
inline constexpr int32_t kHtmlToTextInputLimit = 256 * 1024;

// Rewrites message HTML into the safe subset. With blockRemoteImages, no
// remote image source is written; img tags that had one carry
// data-blocked-src="1". blockedCount (optional) is set to 0 first and to the
// number of remote image references blocked (img src, background, poster,
// srcset, src of other tags) at the end.
ZString SanitizeHtml(const char* html, bool blockRemoteImages, int32_t* blockedCount);

// The allowed declarations of an inline style, "prop:value" joined by ';'
// (may be empty). Values that could fetch or run anything are dropped.
ZString FilterStyleAttribute(const char* value);
ZString FilterStyleAttribute(const char* value, int32_t length);

// The attribute value with character references decoded and every white
// space and control byte removed, so split scheme names come out joined.
ZString DecodeUrlEntities(const char* value);
ZString DecodeUrlEntities(const char* value, int32_t length);

// The decoded value starts with "http://", "https://" or "//" (any case).
bool IsRemoteUrl(const char* value);
bool IsRemoteUrl(const char* value, int32_t length);
// The decoded value contains "//" anywhere (for srcset lists).
bool ContainsRemoteUrl(const char* value);
bool ContainsRemoteUrl(const char* value, int32_t length);

// Escapes & < > " ' and drops control bytes below 0x20 other than tab.
ZString EscapeHtml(const char* text);
ZString EscapeHtml(const char* text, int32_t length);

// The HTML version of a plain text: escaped, line feeds as "<br/>", in the
// house style's div; "<p></p>" for no text.
ZString TextToHtml(const char* text);

// Plain text of HTML: tags dropped, style/script/head skipped, line breaks
// at <br> and block ends, white space collapsed, every character reference
// of HTML decoded (a no-break space as a collapsing space, the zero-width
// joiners dropped; an unknown one kept as written), the result trimmed.
ZString HtmlToText(const char* html);

} // namespace EMMime
