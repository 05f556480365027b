// Thread keys: replies and forwards of a message share its subject once
// the reply and forward prefixes of common mail programs are removed.
#include <cstring>

#include "EMMimeHeader.h"
#include "EMMimeReader.h"

namespace {

// Matched case-sensitively, in this order; the full-width colon forms are
// separate entries.
constexpr const char* kPrefixes[] = {
    "Re:",   "RE:",    "re:",   "Fwd:",   "FWD:",  "fwd:",   "Fw:",    "FW:",   "fw:",
    "回复:", "回复：", "答复:", "答复：", "转发:", "转发：", "[外部]", "[Ext]",
};

bool IsTrimmed(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int32_t MatchingPrefixLength(const char* text, int32_t length) {
    for (const char* prefix : kPrefixes) {
        int32_t prefixLength = int32_t(strlen(prefix));
        if (length >= prefixLength && memcmp(text, prefix, size_t(prefixLength)) == 0)
            return prefixLength;
    }
    return 0;
}

} // namespace

namespace EMMime {

// Walks an offset instead of cutting the string per prefix, so a subject of
// many thousand "Re:" stays linear.
ZString NormalizeSubject(const char* subject) {
    ZString key;
    if (subject && subject[0]) {
        ZString decoded = DecodeRfc2047(subject);
        decoded.TrimRight();
        const char* text = decoded.CStr();
        int32_t length = decoded.Length();
        int32_t at = 0;
        for (;;) {
            while (at < length && IsTrimmed(text[at]))
                at++;
            int32_t prefix = MatchingPrefixLength(text + at, length - at);
            if (prefix == 0) break;
            at += prefix;
        }
        decoded.Mid(key, at);
    }
    if (key.IsEmpty()) key = ZString::FromCString("(No Subject)");
    return key;
}

} // namespace EMMime
