/*
 * Copies text with the HTML special characters replaced and most low control bytes dropped.
 * Unchanged stretches are appended whole: run marks where the pending one starts, and each
 * replacement or drop flushes it.
 */
#include "EMMimeHtml.h"

namespace EMMime {

ZString EscapeHtml(const char* text, int32_t length) {
    ZString out;
    if (text == nullptr || length <= 0) return out;
    out.Reserve(length + length / 8 + 16);
    int32_t run = 0; // start of the pending unchanged bytes
    for (int32_t i = 0; i < length; ++i) {
        // Unsigned, because where char is signed the bytes of UTF-8 characters from 0x80 up would
        // be negative, fall below 0x20 and be dropped as controls.
        unsigned char c = static_cast<unsigned char>(text[i]);
        const char* replacement;
        switch (c) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case '\'':
            replacement = "&#39;";
            break;
        default:
            // Control bytes could start a new line in headers built from this.
            if (c >= 0x20 || c == '\t') continue;
            replacement = "";
        }
        out.AppendRaw(i - run, text + run);
        out.AppendCString(replacement);
        run = i + 1;
    }
    out.AppendRaw(length - run, text + run);
    return out;
}

ZString EscapeHtml(const char* text) {
    return text == nullptr ? ZString() : EscapeHtml(text, ZString::StrLen(text));
}

} // namespace EMMime
