#include "EMContentLine.h"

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

} // namespace

bool EMContentLineReader::Next(const char** line, int32_t* length) {
    if (!m_next) return false;
    while (IsBreak(*m_next))
        m_next++;
    if (!*m_next) return false;
    const char* start = m_next;
    const char* end = LineEnd(start);
    const char* after = SkipOneBreak(end);
    if (*after != ' ' && *after != '\t') {
        m_next = end;
        *line = start;
        *length = int32_t(end - start);
        return true;
    }
    // Folded: copy the pieces into one buffer.
    m_joined = ZString::FromData(start, int32_t(end - start));
    while (*after == ' ' || *after == '\t') {
        const char* piece = after + 1;
        end = LineEnd(piece);
        m_joined.AppendData(piece, int32_t(end - piece));
        after = SkipOneBreak(end);
    }
    m_next = end;
    *line = m_joined.CStr();
    *length = m_joined.Length();
    return true;
}

bool EMSplitContentLine(const char* line, int32_t length, ZStringView* name, ZStringView* value) {
    const void* colon = memchr(line, ':', size_t(length));
    if (!colon || colon == line) return false;
    int32_t at = int32_t(static_cast<const char*>(colon) - line);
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
