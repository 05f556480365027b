// Comparison and the C-string based finds; the needle search itself is in
// ZStringSearch.cpp.
#include <cstring>

#include "ZAscii.h"
#include "ZString.h"

namespace {

int32_t Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

// Compares whole lengths, so bytes after an embedded NUL count here, while Compare stops at the
// first NUL.
bool ZString::Equals(const ZString& other) const {
    int32_t length = Length();
    return length == other.Length() && memcmp(m_text, other.m_text, size_t(length)) == 0;
}

int32_t ZString::Compare(const char* text) const {
    // A null text ranks like an empty one.
    if (!text) return m_text[0] ? 1 : 0;
    return Sign(strcmp(m_text, text));
}

int32_t ZString::CompareNoCase(const char* text) const {
    if (!text) return m_text[0] ? 1 : 0;
    const char* a = m_text;
    const char* b = text;
    for (;; a++, b++) {
        // Taken as unsigned, so bytes from 0x80 up rank above ASCII. The result is the raw
        // difference, not clamped as in Compare: "a" against "C" gives 97 - 99 = -2.
        int d = uint8_t(ZAscii::Lower(*a)) - uint8_t(ZAscii::Lower(*b));
        if (d != 0 || !*a) return d;
    }
}

bool ZString::EndsWith(ZStringView suffix) const {
    if (!suffix.text || suffix.length <= 0) return true;
    int32_t length = Length();
    if (length < suffix.length) return false;
    return memcmp(m_text + length - suffix.length, suffix.text, size_t(suffix.length)) == 0;
}

int32_t ZString::FindChar(char c) const {
    if (Length() == 0) return -1;
    const char* p = strchr(m_text, c);
    return p ? int32_t(p - m_text) : -1;
}

int32_t ZString::FindCharFrom(char c, int32_t start) const {
    if (start < 0 || start >= Length()) return -1;
    const char* p = strchr(m_text + start, c);
    return p ? int32_t(p - m_text) : -1;
}

int32_t ZString::FindLastChar(char c) const {
    const char* p = strrchr(m_text, c);
    return p ? int32_t(p - m_text) : -1;
}

int32_t ZString::Find(const char* needle) const {
    if (!needle) return -1;
    if (!*needle) return 0;
    // Both lengths are measured up to the first NUL, so text behind an embedded one is not
    // searched.
    return SearchData(m_text, StrLen(m_text), needle, StrLen(needle));
}

int32_t ZString::FindFrom(const char* needle, int32_t start) const {
    // A start equal to the length is allowed, so an empty needle is found at the very end.
    if (!needle || start < 0 || start > Length()) return -1;
    if (!*needle) return start;
    const char* from = m_text + start;
    int32_t r = SearchData(from, StrLen(from), needle, StrLen(needle));
    // The hit is relative to start: "bc" in "abcabc" from 2 is found at 2 of "cabc", hence 4.
    return r < 0 ? -1 : start + r;
}
