// Unfolding of a header block into name/value pairs, and the lookup rule
// every header read goes through (first match, ASCII case ignored).
#include "EMMimeReader.h"
#include "EMMimeScan.h"

namespace {

using EMMimeScan::IsSpaceOrTab;

// Reads one logical line starting at `at` into `line`; returns the position
// after it. Continuation lines join with one space however they were
// indented.
int32_t ReadLogicalLine(const char* text, int32_t length, int32_t at, ZString& line) {
    for (;;) {
        int32_t end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            end++;
        line.AppendRaw(end - at, text + at);
        at = end;
        if (at < length && text[at] == '\r') at++;
        if (at < length && text[at] == '\n') at++;
        if (at >= length || !IsSpaceOrTab(text[at])) return at;
        while (at < length && IsSpaceOrTab(text[at]))
            at++;
        line.AppendChar(' ');
    }
}

bool SplitLine(const ZString& line, EMHeaderPair* pair) {
    int32_t colon = -1;
    for (int32_t i = 0; i < line.Length(); i++) {
        if (line.CStr()[i] == ':') {
            colon = i;
            break;
        }
    }
    if (colon < 1) return false;
    line.Left(pair->name, colon);
    pair->name.Trim();
    line.Mid(pair->value, colon + 1);
    pair->value.Trim();
    return true;
}

} // namespace

namespace EMMime {

int32_t ParseHeaders(const uint8_t* bytes, int32_t length, EMHeaderPair* pairs, int32_t capacity,
                     int32_t* headerLength) {
    if (headerLength) *headerLength = length < 0 ? 0 : length;
    if (!bytes || length <= 0) return 0;
    const char* text = reinterpret_cast<const char*>(bytes);
    int32_t count = 0;
    int32_t at = 0;
    while (at < length) {
        if (text[at] == '\n' || (text[at] == '\r' && at + 1 < length && text[at + 1] == '\n')) {
            if (headerLength) *headerLength = at + (text[at] == '\r' ? 2 : 1);
            break;
        }
        ZString line;
        at = ReadLogicalLine(text, length, at, line);
        if (count < capacity && pairs && SplitLine(line, &pairs[count])) count++;
    }
    return count;
}

ZString FindHeader(const EMHeaderPair* pairs, int32_t count, const char* name) {
    int32_t nameLength = ZString::StrLen(name);
    for (int32_t i = 0; i < count; i++) {
        const ZString& candidate = pairs[i].name;
        if (candidate.Length() == nameLength &&
            ZAscii::EqualNoCase(candidate.CStr(), name, nameLength))
            return pairs[i].value;
    }
    return ZString();
}

} // namespace EMMime
