/*
 * Scans counted byte ranges, so the text needs no terminator; only the needle of ZHttpFindNoCase
 * does. Case folding covers A to Z alone and so does not depend on the locale.
 */
#include "ZHttpText.h"

#include "ZString.h"

static char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

const char* ZHttpFindCrlf(const char* at, const char* end) {
    // Both bytes must lie before end: a CR as the very last byte is not a line end.
    for (; at + 1 < end; at++)
        if (at[0] == '\r' && at[1] == '\n') return at;
    return end;
}

const char* ZHttpSkipBlanks(const char* at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t'))
        at++;
    return at;
}

bool ZHttpEqualNoCase(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool ZHttpLineHasName(const char* line, int32_t length, const char* name, int32_t nameLength) {
    // The length test comes first, as it guards both the colon lookup and the comparison.
    return length > nameLength && line[nameLength] == ':' &&
           ZHttpEqualNoCase(line, name, nameLength);
}

int32_t ZHttpFindNoCase(const char* at, int32_t length, const char* needle) {
    int32_t n = ZString::StrLen(needle);
    for (int32_t i = 0; i + n <= length; i++)
        if (ZHttpEqualNoCase(at + i, needle, n)) return i;
    return -1;
}
