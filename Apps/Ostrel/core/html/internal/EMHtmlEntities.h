// Character references as browsers read them: the named references of HTML
// (generated table) and numeric ones. The one reader of references for the
// sanitiser's attribute values and for HtmlToText's text.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMHtmlEntity {
    const char* name;  // without '&'; ends with ';' unless a legacy form
    const char* value; // UTF-8
};

inline constexpr int32_t kEMHtmlEntityCount = 2231;
// Sorted by name in byte order.
extern const EMHtmlEntity kEMHtmlEntities[kEMHtmlEntityCount];

// Where a reference stands: a legacy name without ';' ("&copy") reads
// differently in an attribute value and in text.
enum class EMHtmlRefPlace { kAttribute, kText };

// One reference read: its UTF-8 text and the index just after it.
struct EMHtmlRef {
    int32_t end = -1;
    int32_t length = 0;
    const char* Text() const { return named ? named : bytes; }

    const char* named = nullptr; // a named reference's value
    char bytes[4] = {};          // a numeric reference's character
};

namespace EMHtmlEntities {

// The reference at text[at] ('&'), or false when there is none:
// - a name: the longest one known. In an attribute, a legacy name without
//   ';' is no reference when a letter, digit or '=' follows it; in text it
//   always is ("&copy2026" is "©2026").
// - "&#" with decimal or "&#x" with hex digits, any number of them, ';'
//   optional: 0, surrogates and values above U+10FFFF give U+FFFD, 0x80-0x9F
//   the windows-1252 character. In text, the C0 controls other than white
//   space, DEL and the noncharacters give nothing: a plain text has no use
//   for them (html.unescape drops them too).
bool Read(const char* text, int32_t length, int32_t at, EMHtmlRefPlace place, EMHtmlRef* ref);

// The number of "&#..." at text[at]: *value saturates at 0x110000. Returns
// the index after the digits and an optional ';', or -1 without a digit.
int32_t ReadNumber(const char* text, int32_t length, int32_t at, uint32_t* value);

// Read in an attribute value, the text appended to out; returns ref.end or
// -1 (out untouched).
int32_t Decode(const char* text, int32_t length, int32_t at, ZString& out);

// Every reference in the attribute value text[0, length) decoded, the rest
// copied.
ZString DecodeAttribute(const char* text, int32_t length);

} // namespace EMHtmlEntities
