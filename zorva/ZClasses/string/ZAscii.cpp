/*
 * Hex output and case-blind comparison and search over raw bytes, with no state and no locale. The
 * search picks candidates by their first byte and leaves the rest of each to EqualNoCase.
 */
#include "ZAscii.h"

#include <cstring>

namespace ZAscii {

void HexEncode(const void* data, int32_t length, char* out, bool upper) {
    const char* digits = upper ? kHexUpper : kHexLower;
    // Unsigned bytes keep the shift within 0 to 15 for values from 0x80 up.
    const auto* p = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < length; i++) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
}

bool EqualNoCase(const char* a, const char* b, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(const char* text, int32_t length, const char* prefix) {
    int32_t i = 0;
    // The length test comes before text[i] is read, so a text shorter than the prefix fails
    // without reading past its end.
    for (; prefix[i] != '\0'; i++)
        if (i >= length || Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

int32_t FindNoCase(const char* text, int32_t length, const char* needle) {
    int32_t needleLength = int32_t(strlen(needle));
    if (needleLength == 0) return 0;
    if (needleLength > length) return -1;
    // memchr finds the candidates for the first byte, in each case: long
    // texts (message bodies) mostly lack it.
    char lower = Lower(needle[0]), upper = Upper(lower);
    // For length 10 and a needle of 3 the last start is 7, so a candidate always has the whole
    // needle's length left to compare.
    const char* end = text + (length - needleLength) + 1; // last start + 1
    for (const char* from = text; from < end;) {
        const char* at = static_cast<const char*>(memchr(from, lower, size_t(end - from)));
        if (upper != lower) {
            // The upper-case scan stops at the lower-case hit, so whatever it finds is earlier and
            // replaces it.
            const char* limit = at ? at : end;
            const void* other = memchr(from, upper, size_t(limit - from));
            if (other) at = static_cast<const char*>(other);
        }
        if (!at) return -1;
        if (EqualNoCase(at + 1, needle + 1, needleLength - 1)) return int32_t(at - text);
        // Moving on by one byte keeps overlapping matches: "aab" is found in "aaab" at 1.
        from = at + 1;
    }
    return -1;
}

} // namespace ZAscii
