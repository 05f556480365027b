// Small byte-level helpers the message reader shares; ASCII case folding
// comes from ZAscii (header names and MIME keywords are ASCII).
#pragma once

#include "ZAscii.h"
#include "ZString.h"

namespace EMMimeScan {

inline bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

inline bool ContainsNoCase(const ZString& text, const char* needle) {
    return ZAscii::ContainsNoCase(text.CStr(), text.Length(), needle);
}

// Where a UTF-8 text cut after n bytes ends on a whole character: n, or the
// start of a character the cut would split.
inline int32_t WholeCharacters(const char* p, int32_t n) {
    int32_t lead = n;
    while (lead > 0 && n - lead < 4 && (uint8_t(p[lead - 1]) & 0xC0) == 0x80)
        lead--;
    if (lead == 0) return n;
    uint8_t c = uint8_t(p[lead - 1]);
    int32_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return lead - 1 + size > n ? lead - 1 : n;
}

} // namespace EMMimeScan
