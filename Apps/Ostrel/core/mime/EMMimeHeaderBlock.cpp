// Unfolding of a header block into name/value pairs, and the lookup rule
// every header read goes through (first match, ASCII case ignored).
#include <cstring>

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

// The colon of a header line: a name of printable bytes without spaces,
// optional blanks, ':'. 0 for a line starting with ':', -1 for no header.
int32_t HeaderColon(const ZString& line) {
    const char* p = line.CStr();
    int32_t i = 0;
    while (i < line.Length() && uint8_t(p[i]) > ' ' && uint8_t(p[i]) < 0x7F && p[i] != ':')
        i++;
    int32_t nameEnd = i;
    while (i < line.Length() && IsSpaceOrTab(p[i]))
        i++;
    if (i >= line.Length() || p[i] != ':') return -1;
    return nameEnd == 0 && i > 0 ? -1 : i;
}

void SplitLine(const ZString& line, int32_t colon, EMHeaderPair* pair) {
    line.Left(pair->name, colon);
    pair->name.Trim();
    line.Mid(pair->value, colon + 1);
    pair->value.Trim();
}

// An mbox envelope line ("From sender date") before the headers.
int32_t SkipEnvelope(const char* text, int32_t length) {
    if (length < 5 || memcmp(text, "From ", 5) != 0) return 0;
    int32_t at = 5;
    while (at < length && text[at] != '\n')
        at++;
    return at < length ? at + 1 : length;
}

} // namespace

namespace EMMime {

int32_t ParseHeaders(const uint8_t* bytes, int32_t length, EMHeaderPair* pairs, int32_t capacity,
                     int32_t* headerLength) {
    if (headerLength) *headerLength = length < 0 ? 0 : length;
    if (!bytes || length <= 0) return 0;
    const char* text = reinterpret_cast<const char*>(bytes);
    int32_t count = 0;
    int32_t at = SkipEnvelope(text, length);
    while (at < length) {
        if (text[at] == '\n' || (text[at] == '\r' && at + 1 < length && text[at + 1] == '\n')) {
            if (headerLength) *headerLength = at + (text[at] == '\r' ? 2 : 1);
            break;
        }
        ZString line;
        int32_t next = ReadLogicalLine(text, length, at, line);
        int32_t colon = HeaderColon(line);
        if (colon < 0) {
            // Body text without the blank line: the body starts here.
            if (headerLength) *headerLength = at;
            break;
        }
        if (colon > 0 && count < capacity && pairs) SplitLine(line, colon, &pairs[count++]);
        at = next;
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
