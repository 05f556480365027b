// Small byte-level helpers the message reader shares. ASCII-only case
// folding: header names and MIME keywords are ASCII.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMimeScan {

inline char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

inline bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// True when `needle` (lower-case ASCII) occurs in the first `length` bytes
// of `text`, ignoring ASCII case.
bool ContainsNoCase(const char* text, int32_t length, const char* needle);

inline bool ContainsNoCase(const ZString& text, const char* needle) {
    return ContainsNoCase(text.CStr(), text.Length(), needle);
}

// `count` bytes at a and b equal ignoring ASCII case.
bool EqualNoCase(const char* a, const char* b, int32_t count);

} // namespace EMMimeScan
