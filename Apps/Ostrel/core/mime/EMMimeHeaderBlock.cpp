// Unfolding of a header block into name/value pairs, and the lookup rule
// every header read goes through (first match, ASCII case ignored). Lines
// are kept only up to their cap, but always read to their end: where the
// block ends does not depend on the caps. The fields the reader reads are
// kept wherever they stand: relays and filters put dozens of fields above
// a message's own.
#include <cstring>

#include "EMMimeReader.h"
#include "EMMimeScan.h"
#include "EMReadFields.h"

namespace {

using EMMimeScan::IsSpaceOrTab;
using EMMimeScan::WholeCharacters;

// HeaderColon: the kept text ended before it could tell.
constexpr int32_t kLineEnded = -2;
// A cut value ends after the last blank within this many bytes of the cut.
constexpr int32_t kWordWindow = 1024;

// Appends what fits below `keep` bytes; *cut once something does not.
void Keep(ZString& line, const char* bytes, int32_t count, int32_t keep, bool* cut) {
    int32_t room = keep - line.Length();
    if (count > room) {
        *cut = true;
        count = room > 0 ? room : 0;
    }
    if (count > 0) line.AppendRaw(count, bytes);
}

// Reads one logical line starting at `at` into `line` (at most `keep`
// bytes of it); returns the position after it. Continuation lines join
// with one space however they were indented.
int32_t ReadLogicalLine(const char* text, int32_t length, int32_t at, int32_t keep, ZString& line,
                        bool* cut) {
    for (;;) {
        int32_t end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            end++;
        Keep(line, text + at, end - at, keep, cut);
        at = end;
        if (at < length && text[at] == '\r') at++;
        if (at < length && text[at] == '\n') at++;
        if (at >= length || !IsSpaceOrTab(text[at])) return at;
        while (at < length && IsSpaceOrTab(text[at]))
            at++;
        Keep(line, " ", 1, keep, cut);
    }
}

// The colon of a header line: a name of printable bytes without spaces,
// optional blanks, ':'. 0 for a line starting with ':', -1 for no header,
// kLineEnded when the text ends before the colon or another byte comes.
int32_t HeaderColon(const ZString& line) {
    const char* p = line.CStr();
    int32_t i = 0;
    while (i < line.Length() && uint8_t(p[i]) > ' ' && uint8_t(p[i]) < 0x7F && p[i] != ':')
        i++;
    int32_t nameEnd = i;
    while (i < line.Length() && IsSpaceOrTab(p[i]))
        i++;
    if (i >= line.Length()) return kLineEnded;
    if (p[i] != ':') return -1;
    return nameEnd == 0 && i > 0 ? -1 : i;
}

// A cut value ends before the last blank near the cut, so that an encoded
// word, an address or a message id is not left half; else on a whole
// character.
void TidyCut(ZString& value) {
    const char* p = value.CStr();
    int32_t n = value.Length();
    int32_t end = WholeCharacters(p, n);
    for (int32_t i = n; i > 0 && n - i < kWordWindow; i--) {
        if (IsSpaceOrTab(p[i - 1])) {
            end = i - 1;
            break;
        }
    }
    value.Left(value, end);
    value.Trim();
}

void SplitLine(const ZString& line, int32_t colon, bool cut, EMHeaderPair* pair) {
    line.Left(pair->name, colon);
    pair->name.Trim();
    line.Mid(pair->value, colon + 1);
    pair->value.Trim();
    pair->cut = cut;
    if (cut) TidyCut(pair->value);
}

// The name of a logical line as SplitLine keeps it.
int32_t LineField(const ZString& line, int32_t colon) {
    const char* p = line.CStr();
    int32_t begin = 0, end = colon;
    while (begin < end && uint8_t(p[begin]) <= ' ')
        begin++;
    while (end > begin && uint8_t(p[end - 1]) <= ' ')
        end--;
    return EMReadField(p + begin, end - begin);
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
    uint32_t seen = 0; // read fields met so far
    int32_t at = SkipEnvelope(text, length);
    ZString line;
    while (at < length) {
        if (text[at] == '\n' || (text[at] == '\r' && at + 1 < length && text[at + 1] == '\n')) {
            if (headerLength) *headerLength = at + (text[at] == '\r' ? 2 : 1);
            break;
        }
        line.ReuseOrAlloc(0); // one buffer for every line of the block
        bool cut = false;
        int32_t next = ReadLogicalLine(text, length, at, kEMMaxHeaderLineBytes, line, &cut);
        int32_t colon = HeaderColon(line);
        // A name longer than a whole line may be: a header line, dropped.
        if (colon == kLineEnded && cut) colon = 0;
        if (colon < 0) {
            // Body text without the blank line: the body starts here.
            if (headerLength) *headerLength = at;
            break;
        }
        if (colon > 0 && pairs && capacity > 0) {
            int32_t field = LineField(line, colon);
            uint32_t bit = field >= 0 ? 1u << field : 0;
            // A read field's first line is kept wherever it stands; the
            // block's other lines while there is room and within its cap.
            bool kept =
                (bit && !(seen & bit) && (count < capacity || EMDropLastUnread(pairs, &count))) ||
                (count < capacity && at < kEMMaxHeaderBlockBytes);
            if (kept) SplitLine(line, colon, cut, &pairs[count++]);
            seen |= bit;
        }
        at = next;
    }
    return count;
}

const EMHeaderPair* FindHeaderPair(const EMHeaderPair* pairs, int32_t count, const char* name) {
    int32_t nameLength = ZString::StrLen(name);
    for (int32_t i = 0; i < count; i++) {
        const ZString& candidate = pairs[i].name;
        if (candidate.Length() == nameLength &&
            ZAscii::EqualNoCase(candidate.CStr(), name, nameLength))
            return &pairs[i];
    }
    return nullptr;
}

ZString FindHeader(const EMHeaderPair* pairs, int32_t count, const char* name) {
    const EMHeaderPair* pair = FindHeaderPair(pairs, count, name);
    return pair ? pair->value : ZString();
}

} // namespace EMMime
