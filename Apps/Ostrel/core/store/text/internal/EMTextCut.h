// Texts cut to a byte limit without splitting a UTF-8 sequence.
#pragma once

#include <cstdint>

#include "ZString.h"

// The length of the longest prefix of at most maxBytes that ends before a
// UTF-8 sequence that would not fit whole.
inline int32_t EMUtf8CutLength(const char* text, int32_t length, int32_t maxBytes) {
    if (length <= maxBytes) return length;
    int32_t cut = maxBytes;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
        cut--;
    return cut;
}

// At most maxBytes of text, cut before a UTF-8 sequence that would not fit.
inline void EMUtf8Prefix(ZString& out, const ZString& text, int32_t maxBytes) {
    if (text.Length() <= maxBytes) {
        out = text;
        return;
    }
    text.Left(out, EMUtf8CutLength(text.CStr(), text.Length(), maxBytes));
}
