/*
 * Bounded helpers for text held as pointer and length: cutting at a UTF-8 character start,
 * measuring, recognising remote URLs and trimming white space. StartsRemote and CanonicalRemote
 * both rest on RemotePrefixLength, so the test and the rewrite agree on where the host begins.
 */
#include "EMMimeHtmlScan.h"

#include <cstring>

namespace EMHtmlScan {

int32_t CutAtCharBoundary(const char* text, int32_t length, int32_t limit) {
    if (length <= limit) return length;
    int32_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

int32_t LengthUpTo(const char* text, int32_t limit) {
    // Looks one byte past limit, so a result of limit + 1 tells the caller that the text was
    // longer.
    return int32_t(strnlen(text, size_t(limit) + 1));
}

namespace {

bool IsSlash(char c) {
    return c == '/' || c == '\\';
}

} // namespace

int32_t RemotePrefixLength(const char* url, int32_t length) {
    int32_t scheme = StartsWithNoCase(url, length, "http:")    ? 5
                     : StartsWithNoCase(url, length, "https:") ? 6
                                                               : 0;
    int32_t p = scheme;
    while (p < length && IsSlash(url[p]))
        ++p;
    if (scheme > 0) return p; // "http:host", "http:\\host" and the like
    return p >= 2 ? p : 0;    // "//host", "\\\\host", "/\\host"
}

bool StartsRemote(const char* url, int32_t length) {
    return RemotePrefixLength(url, length) > 0;
}

ZString CanonicalRemote(const char* url, int32_t length) {
    int32_t prefix = RemotePrefixLength(url, length);
    ZString out =
        ZString::FromCString(StartsWithNoCase(url, length, "http:") ? "http://" : "https://");
    out.AppendRaw(length - prefix, url + prefix);
    return out;
}

void TrimSpan(const char** begin, const char** end) {
    while (*begin < *end && IsAsciiSpace(static_cast<unsigned char>(**begin)))
        ++*begin;
    while (*end > *begin && IsAsciiSpace(static_cast<unsigned char>((*end)[-1])))
        --*end;
}

} // namespace EMHtmlScan
