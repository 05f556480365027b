/*
 * Tests a text for a caseless substring, a regular expression or equality as an address. A matcher
 * does its costly work once in Init, which has to run before Matches is of use; the free functions
 * prepare their needle on every call. Address comparison trims both spans first.
 */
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
    // Also guarantees that the comparison below has six bytes to read.
    if (text.Length() <= kRegexPrefixLength) return false;
    if (memcmp(text.CStr(), kRegexPrefix, kRegexPrefixLength) != 0) return false;
    *pattern = text.CStr() + kRegexPrefixLength;
    return true;
}

int32_t EMFindNoCase(const char* text, int32_t length, const char* needle, int32_t needleLength) {
    if (needleLength > 0 && ZCaselessNeedle::TooLongFor(needleLength, length)) return -1;
    ZCaselessNeedle prepared;
    prepared.Init(needle, needleLength);
    return prepared.FindIn(text, length);
}

bool EMContainsNoCase(const ZString& field, const char* needle) {
    return EMFindNoCase(field.CStr(), field.Length(), needle, int32_t(strlen(needle))) >= 0;
}

void EMTextMatcher::Init(const char* text, bool regex, int32_t longest) {
    m_text = text ? text : "";
    m_length = int32_t(strlen(m_text));
    m_isRegex = regex;
    // Only plain text can be ruled out by length: a long pattern may match a short field. Empty
    // text is exempt, as it is found in every field.
    m_tooLong = !regex && m_length > 0 && ZCaselessNeedle::TooLongFor(m_length, longest);
    if (!regex && !m_tooLong) m_needle.Init(m_text, m_length);
    m_compiled = regex && m_regex.Compile(m_text, ZRegex::kIgnoreCase);
}

bool EMTextMatcher::Matches(const ZString& field) {
    if (m_tooLong) return false;
    if (!m_isRegex) return m_needle.FindIn(field.CStr(), field.Length()) >= 0;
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
    // Without the length test, two blank addresses would count as equal.
    return aLength > 0 && ZAscii::EqualNoCase(a, aLength, b, bLength);
}
