#include "ZAscii.h"

#include <cstring>

namespace ZAscii {

void HexEncode(const void* data, int32_t length, char* out, bool upper) {
    const char* digits = upper ? kHexUpper : kHexLower;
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
    for (; prefix[i] != '\0'; i++)
        if (i >= length || Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

int32_t FindNoCase(const char* text, int32_t length, const char* needle) {
    int32_t needleLength = int32_t(strlen(needle));
    if (needleLength == 0) return 0;
    // The first byte is compared alone: most positions fail there.
    char first = Lower(needle[0]);
    for (int32_t at = 0; at + needleLength <= length; at++)
        if (Lower(text[at]) == first && EqualNoCase(text + at + 1, needle + 1, needleLength - 1))
            return at;
    return -1;
}

} // namespace ZAscii
