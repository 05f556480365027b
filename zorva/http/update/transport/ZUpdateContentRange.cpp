/*
 * Checks that a partial response continues at the byte asked for and extracts the full size of the
 * file.
 */
#include "ZUpdateContentRange.h"

#include "ZAscii.h"
#include "ZString.h"

#include <cstdint>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Decimal digits only, without overflow.
bool ParseTotal(const char* text, int32_t length, int64_t* total) {
    // An unknown size, "*", gives -1; on failure total is left as it was.
    if (length == 1 && text[0] == '*') return *total = -1, true;
    if (length == 0) return false;
    int64_t value = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (!ZAscii::IsDigit(text[i])) return false;
        // Leaves room for value * 10 + 9, so the next step cannot overflow.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (text[i] - '0');
    }
    *total = value;
    return true;
}

} // namespace

bool ZUpdateParseContentRange(const char* value, int64_t offset, int64_t* total) {
    if (!value || offset < 0) return false;
    ZString text = ZString::FromCString(value);
    text.Trim();
    ZString prefix;
    // For offset 100, "bytes 100-199/200" matches the 10-byte prefix, has its slash at index 13
    // and gives total 200.
    ZString::Format(prefix, "bytes %lld-", (long long)offset);
    const char* p = text.CStr();
    int32_t n = text.Length();
    if (n <= prefix.Length() || !ZAscii::EqualNoCase(p, prefix.CStr(), prefix.Length()) ||
        !ZAscii::IsDigit(p[prefix.Length()]))
        return false;
    int32_t slash = text.FindLastChar('/');
    if (slash <= prefix.Length()) return false;
    int32_t start = slash + 1, end = n;
    while (start < end && IsBlank(p[start]))
        ++start;
    while (end > start && IsBlank(p[end - 1]))
        --end;
    return ParseTotal(p + start, end - start, total);
}
