/*
 * Strips control characters from header text, CR and LF among them, so a value cannot break out of
 * its header line; a tab becomes a space so that the words around it stay apart.
 */
#include <cstring>

#include "EMMimeHeader.h"
#include "EMTextSink.h"

namespace {

// Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
ZString Sanitize(const char* text, int32_t length) {
    if (!text || length <= 0) return ZString();
    EMTextSink out(length);
    if (!out.Ensure(length)) return ZString();
    for (int32_t i = 0; i < length; i++) {
        uint8_t c = uint8_t(text[i]);
        if (c == '\t')
            out.Put(' ');
        else if (c >= 0x20 && c != 0x7F)
            out.Put(char(c));
    }
    return out.Take();
}

} // namespace

ZString EMMime::SanitizeHeaderValue(const ZString& value) {
    return Sanitize(value.CStr(), value.Length());
}

ZString EMMime::SanitizeHeaderCString(const char* text) {
    return Sanitize(text, text ? int32_t(strlen(text)) : 0);
}
