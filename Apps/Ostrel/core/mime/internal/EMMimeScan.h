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

} // namespace EMMimeScan
