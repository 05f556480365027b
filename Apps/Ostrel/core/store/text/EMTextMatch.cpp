#include "EMTextMatch.h"

#include "ZAscii.h"

#include <cstring>

namespace {

constexpr char kRegexPrefix[] = "regex:";
constexpr int32_t kRegexPrefixLength = 6;

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

bool EMIsRegexText(const ZString& text, const char** pattern) {
    if (text.Length() <= kRegexPrefixLength) return false;
    if (memcmp(text.CStr(), kRegexPrefix, kRegexPrefixLength) != 0) return false;
    *pattern = text.CStr() + kRegexPrefixLength;
    return true;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The first position in [at, end) holding either byte, or -1. Eight bytes
// at a time: a byte equal to the sought one is a zero byte of the XOR, and
// the lowest flagged byte of the zero test is always a true one.
int32_t NextEither(const char* text, int32_t at, int32_t end, uint8_t a, uint8_t b) {
    uint64_t aa = a * kOnes, bb = b * kOnes;
    for (; at + 8 <= end; at += 8) {
        uint64_t v;
        memcpy(&v, text + at, 8);
        uint64_t x = v ^ aa, y = v ^ bb;
        uint64_t hits = ((x - kOnes) & ~x & kHighs) | ((y - kOnes) & ~y & kHighs);
        if (hits) return at + __builtin_ctzll(hits) / 8;
    }
    for (; at < end; at++)
        if (uint8_t(text[at]) == a || uint8_t(text[at]) == b) return at;
    return -1;
}

} // namespace

int32_t EMFindNoCase(const char* text, int32_t length, const char* needle, int32_t needleLength) {
    if (needleLength <= 0) return 0;
    uint8_t lower = uint8_t(ZAscii::Lower(needle[0])), upper = uint8_t(ZAscii::Upper(needle[0]));
    int32_t last = length - needleLength + 1; // candidates start before this
    for (int32_t at = 0; at < last; at++) {
        at = NextEither(text, at, last, lower, upper);
        if (at < 0) return -1;
        if (ZAscii::EqualNoCase(text + at + 1, needle + 1, needleLength - 1)) return at;
    }
    return -1;
}

bool EMContainsNoCase(const ZString& field, const char* needle) {
    return EMFindNoCase(field.CStr(), field.Length(), needle, int32_t(strlen(needle))) >= 0;
}

void EMTextMatcher::Init(const char* text, bool regex) {
    m_text = text ? text : "";
    m_length = int32_t(strlen(m_text));
    m_isRegex = regex;
    m_compiled = regex && m_regex.Compile(m_text, ZRegex::kIgnoreCase);
}

bool EMTextMatcher::Matches(const ZString& field) {
    if (!m_isRegex) return EMFindNoCase(field.CStr(), field.Length(), m_text, m_length) >= 0;
    return m_compiled && m_regex.Search(field.CStr(), field.Length(), 0, nullptr);
}

void EMTrimSpan(const char** text, int32_t* length) {
    const char* t = *text;
    int32_t n = *length;
    while (n > 0 && IsBlank(t[0])) {
        t++;
        n--;
    }
    while (n > 0 && IsBlank(t[n - 1]))
        n--;
    *text = t;
    *length = n;
}

bool EMSameAddress(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    EMTrimSpan(&a, &aLength);
    EMTrimSpan(&b, &bLength);
    return aLength > 0 && ZAscii::EqualNoCase(a, aLength, b, bLength);
}
