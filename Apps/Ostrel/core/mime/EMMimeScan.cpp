/*
 * Case-insensitive comparison and search over text of a given length, which need not be
 * NUL-terminated.
 */
#include "EMMimeScan.h"

namespace EMMimeScan {

bool EqualNoCase(const char* a, const char* b, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// The needle's first character is compared unfolded, so the needle must come in FoldCase's own
// case. An empty needle is found in any text.
bool ContainsNoCase(const char* text, int32_t length, const char* needle) {
    int32_t needleLength = ZString::StrLen(needle);
    if (needleLength == 0) return true;
    for (int32_t at = 0; at + needleLength <= length; at++)
        if (FoldCase(text[at]) == needle[0] && EqualNoCase(text + at, needle, needleLength))
            return true;
    return false;
}

} // namespace EMMimeScan
