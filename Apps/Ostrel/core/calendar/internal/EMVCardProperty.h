// One vCard property as the reader takes it: the head of its content line
// (group, name, parameters) and the value written the way the head says.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

struct EMVCardHead {
    enum Encoding : uint8_t { kPlain, kQuotedPrintable, kBase64 };
    ZStringView name{"", 0};    // without its group ("item1.EMAIL" gives EMAIL)
    ZStringView charset{"", 0}; // empty when the head names none
    Encoding encoding = kPlain;
    bool uri = false; // VALUE=uri
};

// Reads the head of a content line, its text before the first ':' outside
// double quotes. Parameters are split at ';' outside double quotes; of
// ENCODING, CHARSET and VALUE the last one counts, and the bare words
// QUOTED-PRINTABLE, BASE64, 8BIT and 7BIT of vCard 2.1 count as an
// ENCODING. ENCODING=B and BASE64 are base64. Views point into the head.
EMVCardHead EMReadVCardHead(ZStringView head);

// For the content-line reader: whether the value of a line with this head
// continues over quoted-printable soft breaks.
bool EMVCardHeadIsQuotedPrintable(const char* head, int32_t length);

// The value as UTF-8 text (text escapes still in it) when the head says how
// it is written: decoded from quoted-printable or base64, converted from the
// CHARSET (an unnamed or unknown one as UTF-8, as for mail), then trimmed of
// ASCII white space. False, with `out` untouched, for a plain value without
// a CHARSET, and for any plain value when `unicodeMarked` (a file marked as
// Unicode holds characters, not bytes in a CHARSET): that one is used as it
// stands. With `cut` (the line was cut) the last character, perhaps a piece
// of one, is dropped.
bool EMDecodeVCardValue(const EMVCardHead& head, ZStringView value, bool cut, bool unicodeMarked,
                        ZString* out);

} // namespace EMMime
