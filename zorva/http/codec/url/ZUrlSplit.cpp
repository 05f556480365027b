// Splitting a reference into scheme, authority, path, query and fragment.
#include "ZUrl.h"

#include "ZAscii.h"

namespace {

// Cuts a reference into its parts in one pass, with an index marking where the unread text begins.
// Split measures a C string and hands it to SplitData, which looks for the scheme, authority,
// path, query and fragment in that order. The order matters, since each search stops at the
// delimiters that may open a later part.
bool IsSchemeChar(char c) {
    return ZAscii::IsLetter(c) || ZAscii::IsDigit(c) || c == '+' || c == '-' || c == '.';
}

// Length of the scheme before its ":", or -1 when the text has none.
int32_t SchemeLength(const char* s, int32_t n) {
    // The shortest scheme is a letter and its colon. In "1:b" or "/a:b" no scheme is found and the
    // colon stays in the path.
    if (n < 2 || !ZAscii::IsLetter(s[0])) return -1;
    int32_t i = 1;
    while (i < n && IsSchemeChar(s[i]))
        i++;
    return i < n && s[i] == ':' ? i : -1;
}

int32_t FindAny(const char* s, int32_t from, int32_t n, const char* stops) {
    for (int32_t i = from; i < n; i++)
        for (const char* p = stops; *p; p++)
            if (s[i] == *p) return i;
    return n;
}

} // namespace

namespace ZUrl {

bool SplitData(const char* s, int32_t n, ZUrlParts* out) {
    if (!s || !out || n < 0) return false;
    *out = ZUrlParts();
    int32_t at = 0;
    int32_t scheme = SchemeLength(s, n);
    if (scheme >= 0) {
        out->scheme = ZString::FromData(s, scheme);
        at = scheme + 1;
    }
    if (n - at >= 2 && s[at] == '/' && s[at + 1] == '/') {
        int32_t end = FindAny(s, at + 2, n, "/?#");
        out->authority = ZString::FromData(s + at + 2, end - at - 2);
        out->hasAuthority = 1;
        at = end;
    }
    int32_t pathEnd = FindAny(s, at, n, "?#");
    out->path = ZString::FromData(s + at, pathEnd - at);
    at = pathEnd;
    if (at < n && s[at] == '?') {
        // Just "#" ends a query, so "a?b?c" has the query "b?c".
        int32_t end = FindAny(s, at + 1, n, "#");
        out->query = ZString::FromData(s + at + 1, end - at - 1);
        out->hasQuery = 1;
        at = end;
    }
    if (at < n && s[at] == '#') {
        out->fragment = ZString::FromData(s + at + 1, n - at - 1);
        out->hasFragment = 1;
    }
    return true;
}

bool Split(const char* reference, ZUrlParts* out) {
    if (!reference) return false;
    return SplitData(reference, ZString::StrLen(reference), out);
}

} // namespace ZUrl
