// Character references as browsers read them in attribute values: the
// named references of HTML (generated table) and numeric ones.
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

namespace EMHtmlEntities {

// The reference at text[at] ('&'), read as in an attribute value: the
// longest known name (a legacy name without ';' is not a reference when a
// letter, digit or '=' follows it), or "&#" with decimal or "&#x" with hex
// digits (any number, ';' optional; 0, surrogates and values above
// U+10FFFF give U+FFFD, 0x80-0x9F the windows-1252 character). Appends the
// text and returns the index after the reference, or -1 when there is none.
int32_t Decode(const char* text, int32_t length, int32_t at, ZString& out);

// Every reference in text[0, length) decoded, the rest copied.
ZString DecodeAttribute(const char* text, int32_t length);

} // namespace EMHtmlEntities
