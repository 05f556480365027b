#include "EMContentLine.h"

#include "EMMimeReader.h"
#include "EMMimeScan.h"
#include "ZAscii.h"

#include <cstring>

namespace EMMime {

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Past one line break (CR LF, CR or LF).
const char* SkipOneBreak(const char* p) {
    if (*p == '\r' && p[1] == '\n') return p + 2;
    return IsBreak(*p) ? p + 1 : p;
}

const char* LineEnd(const char* p) {
    while (*p && !IsBreak(*p))
        p++;
    return p;
}

// The '=' of a soft break that ends [piece, end), blanks after it aside,
// or null.
const char* SoftBreak(const char* piece, const char* end) {
    while (end > piece && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
    return end > piece && end[-1] == '=' ? end - 1 : nullptr;
}

bool IsFold(char c) {
    return c == ' ' || c == '\t';
}

// The physical line at p closes the card ("END:VCARD", the whole line).
// A soft break before it is a writer's slip at the end of the last value;
// joining it would lose the card. Only that name counts, so a value's own
// continuation line is taken for it as rarely as can be.
bool ClosesComponent(const char* p) {
    if (!ZAscii::StartsWithNoCase(p, 9, "END:VCARD")) return false;
    const char* q = p + 9;
    while (IsFold(*q))
        q++;
    return !*q || IsBreak(*q);
}

// A UTF-8 byte-order mark, as Windows programs start their files with (and
// as it stays where such files were joined): no line begins with one.
bool IsByteOrderMark(const char* p) {
    return uint8_t(p[0]) == 0xEF && uint8_t(p[1]) == 0xBB && uint8_t(p[2]) == 0xBF;
}

} // namespace

bool EMContentLineReader::Next(const char** line, int32_t* length) {
    if (!m_next) return false;
    for (;;) {
        while (IsBreak(*m_next))
            m_next++;
        if (!IsByteOrderMark(m_next)) break;
        m_next += 3;
    }
    if (!*m_next) return false;
    m_start = m_next;
    const char* end = LineEnd(m_start);
    const char* after = SkipOneBreak(end);
    bool mayBreakSoftly = m_quotedTest && *after && SoftBreak(m_start, end);
    // A long line that may be quoted-printable is copied, so that the limit
    // can follow what its head says.
    bool mayRunLong = m_quotedTest && end - m_start > kEMMaxContentLineBytes;
    if (!IsFold(*after) && !mayBreakSoftly && !mayRunLong) {
        m_next = end;
        m_cut = end - m_start > kEMMaxContentLineBytes;
        *line = m_start;
        *length = m_cut ? kEMMaxContentLineBytes : int32_t(end - m_start);
        return true;
    }
    // Folded or softly broken: the pieces copied into one buffer, as far as
    // it is kept.
    m_cut = false;
    m_joined.Clear();
    m_headSearched = 0;
    m_inQuotes = false;
    m_quoted = -1;
    m_limit = kEMMaxContentLineBytes;
    for (const char* piece = m_start;;) {
        const char* soft = m_quotedTest && *after ? SoftBreak(piece, end) : nullptr;
        Keep(piece, soft ? soft : end);
        if (soft && Quoted()) {
            if (ClosesComponent(after)) break;
            piece = after;
        } else {
            if (soft) Keep(soft, end);
            if (!IsFold(*after)) break;
            piece = after + 1;
        }
        end = LineEnd(piece);
        after = SkipOneBreak(end);
    }
    m_next = end;
    *line = m_joined.CStr();
    *length = m_joined.Length();
    return true;
}

void EMContentLineReader::Keep(const char* piece, const char* end) {
    int64_t room = m_limit - m_joined.Length();
    int64_t n = end - piece;
    if (n > room && m_limit < kEMMaxQuotedLineBytes && m_quotedTest) {
        // What is kept by now holds the head.
        if (room > 0) m_joined.AppendData(piece, int32_t(room));
        piece += room;
        n -= room;
        if (Quoted()) m_limit = kEMMaxQuotedLineBytes;
        room = m_limit - m_joined.Length();
    }
    if (n > room) {
        m_cut = true;
        n = room;
    }
    if (n > 0) m_joined.AppendData(piece, int32_t(n));
}

// Asked at a soft break, with the line up to it kept: the head is known
// once a ':' outside double quotes is (a quoted parameter value may hold
// one), and each kept byte is looked at only once.
bool EMContentLineReader::Quoted() {
    if (m_quoted < 0) {
        const char* text = m_joined.CStr();
        int32_t at = m_headSearched;
        for (; at < m_joined.Length(); at++) {
            if (text[at] == '"') m_inQuotes = !m_inQuotes;
            if (text[at] == ':' && !m_inQuotes) break;
        }
        m_headSearched = at;
        if (at == m_joined.Length()) return false;
        m_quoted = at > 0 && m_quotedTest(text, at) ? 1 : 0;
    }
    return m_quoted == 1;
}

namespace {

bool SplitAt(const char* line, int32_t length, int32_t at, ZStringView* name, ZStringView* value) {
    if (at <= 0) return false;
    const char* v = line + at + 1;
    const char* end = line + length;
    while (v < end && IsSpace(*v))
        v++;
    while (end > v && IsSpace(end[-1]))
        end--;
    *name = {line, at};
    *value = {v, int32_t(end - v)};
    return true;
}

int32_t FirstColon(const char* line, int32_t length) {
    const void* colon = memchr(line, ':', size_t(length));
    return colon ? int32_t(static_cast<const char*>(colon) - line) : -1;
}

} // namespace

bool EMSplitContentLine(const char* line, int32_t length, ZStringView* name, ZStringView* value) {
    return SplitAt(line, length, FirstColon(line, length), name, value);
}

bool EMSplitQuotedContentLine(const char* line, int32_t length, ZStringView* name,
                              ZStringView* value) {
    int32_t first = FirstColon(line, length);
    if (first < 0 || !memchr(line, '"', size_t(first)))
        return SplitAt(line, length, first, name, value);
    bool quoted = false;
    for (int32_t i = 0; i < length; i++) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return SplitAt(line, length, i, name, value);
    }
    return SplitAt(line, length, first, name, value);
}

bool EMNameStartsWith(ZStringView name, const char* prefix) {
    int32_t n = int32_t(strlen(prefix));
    return name.length >= n && memcmp(name.text, prefix, size_t(n)) == 0;
}

ZString EMUnescapeText(const char* text, int32_t length) {
    if (!memchr(text, '\\', size_t(length))) return ZString::FromData(text, length);
    ZString out;
    out.Reserve(length);
    for (int32_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\\' && i + 1 < length) {
            char e = text[i + 1];
            if (e == '\\' || e == ',' || e == ';') {
                c = e;
                i++;
            } else if (e == 'n' || e == 'N') {
                c = '\n';
                i++;
            }
        }
        out.AppendChar(c);
    }
    return out;
}

void EMCutValue(ZString& text, int32_t limit, bool cut) {
    if (!cut && text.Length() <= limit) return;
    int32_t keep = text.Length() < limit ? text.Length() : limit;
    text.Left(text, EMMimeScan::WholeCharacters(text.CStr(), keep));
    text.AppendCString(kEMCutMark);
}

ZString EMValueText(ZStringView value, int32_t limit, bool cut) {
    // Escapes only shorten the text: a byte past the limit tells whether
    // the value is longer.
    int32_t length = value.length > limit + 1 ? limit + 1 : value.length;
    ZString text = EMUnescapeText(value.text, length);
    EMCutValue(text, limit, cut || value.length > length);
    return text;
}

ZString EMEscapeBackslashes(const ZString& value) {
    if (value.FindChar('\\') < 0) return value;
    ZString out;
    out.Reserve(value.Length() + 16);
    const char* p = value.CStr();
    for (int32_t i = 0; i < value.Length(); i++) {
        if (p[i] == '\\') out.AppendChar('\\');
        out.AppendChar(p[i]);
    }
    return out;
}

} // namespace EMMime
