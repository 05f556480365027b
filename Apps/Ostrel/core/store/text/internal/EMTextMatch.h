// Text tests shared by queries and rules. "Contains, ignoring case" is a
// substring test on the texts' simple Unicode case folding (ZCaselessNeedle:
// "ä" and "Ä", "ё" and "Ё"; CJK text and broken UTF-8 as they are). A
// regular expression is compiled once, with ignore case; a pattern that
// does not compile, or a search that runs out of its step budget, matches
// nothing. Addresses compare whole, ignoring case and surrounding blanks.
#pragma once

#include <cstdint>

#include "ZCaselessFind.h"
#include "ZRegex.h"
#include "ZString.h"

// A text given as "regex:" and a pattern (longer than the prefix alone)
// is a regular expression; *pattern then points at the pattern.
bool EMIsRegexText(const ZString& text, const char** pattern);

// One text tested once: the needle is prepared for this call alone, so a
// keyword tested against many fields is an EMTextMatcher instead.
bool EMContainsNoCase(const ZString& field, const char* needle);
// The offset of the first occurrence of needle[0, needleLength) in
// text[0, length), letter case folded; 0 for an empty needle, -1 for none.
int32_t EMFindNoCase(const char* text, int32_t length, const char* needle, int32_t needleLength);

// One keyword or condition value, ready to test many fields.
class EMTextMatcher {
public:
    // Plain text: the field contains `text`. Regex: `text` is the pattern.
    // `longest`: no field tested is longer, so plain text too long for it
    // (ZCaselessNeedle::TooLongFor) is not even prepared.
    void Init(const char* text, bool regex, int32_t longest = INT32_MAX);
    bool Matches(const ZString& field);

private:
    ZRegex m_regex;
    ZCaselessNeedle m_needle;
    const char* m_text = "";
    int32_t m_length = 0;
    bool m_isRegex = false;
    bool m_compiled = false;
    bool m_tooLong = false; // matches nothing
};

// The two addresses are the same, ignoring ASCII case and white space at
// either end; an empty address is never the same as anything.
bool EMSameAddress(const char* a, int32_t aLength, const char* b, int32_t bLength);
// The span of the text without ASCII white space at either end.
void EMTrimSpan(const char** text, int32_t* length);
