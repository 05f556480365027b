#include "EMMimeHtmlScan.h"

namespace EMHtmlScan {

int32_t CutAtCharBoundary(const char* text, int32_t length, int32_t limit) {
    if (length <= limit) return length;
    int32_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

int32_t LengthUpTo(const char* text, int32_t limit) {
    int32_t n = 0;
    while (n <= limit && text[n] != '\0')
        ++n;
    return n;
}

bool StartsRemote(const char* url, int32_t length) {
    return StartsWithNoCase(url, length, "http://") || StartsWithNoCase(url, length, "https://") ||
           StartsWithNoCase(url, length, "//");
}

void TrimSpan(const char** begin, const char** end) {
    while (*begin < *end && IsAsciiSpace(static_cast<unsigned char>(**begin)))
        ++*begin;
    while (*end > *begin && IsAsciiSpace(static_cast<unsigned char>((*end)[-1])))
        --*end;
}

} // namespace EMHtmlScan
