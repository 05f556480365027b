// A strict JSON scanner over a byte span (no NUL terminator needed, no
// allocation): it accepts exactly the grammar of ZJsonValue::Parse (RFC
// 8259, at most 1024 nested containers, numbers that stay finite) and
// hands back spans instead of building a tree. The index reader walks each
// line with it once.
#pragma once

#include <cstdint>

struct EMJsonCursor {
    const char* p;
    const char* end;
};

inline constexpr int32_t kEMJsonMaxDepth = 1024;

// Skips blanks: space, tab, line feed, carriage return.
inline void EMJsonSkipSpace(EMJsonCursor& c) {
    while (c.p < c.end && (*c.p == ' ' || *c.p == '\t' || *c.p == '\n' || *c.p == '\r'))
        c.p++;
}
// At an opening quote: checks the string and moves past its closing quote.
// body/length: the bytes between the quotes; escaped: a backslash occurs.
bool EMJsonScanString(EMJsonCursor& c, const char** body, int32_t* length, bool* escaped);
// Decodes a body that EMJsonScanString accepted into out, which needs
// `length` bytes (decoding never grows); returns the decoded length.
int32_t EMJsonUnescape(const char* body, int32_t length, char* out);
// At a number: checks it and moves past it. inRange: it lies in
// [-2^63, 2^63), and value is it truncated toward zero. plain (may be
// null): an integer in the int64 range written the shortest way (no
// fraction, exponent or "-0"), as the store writes its numbers. Integers
// in that range are read exactly, other numbers as doubles.
bool EMJsonScanNumber(EMJsonCursor& c, int64_t* value, bool* inRange, bool* plain = nullptr);
// True when every escape of a string body is the one the store's writer
// (ZJsonEscapeText) makes: \" \\ \n \r \t, and \u00xx for other bytes below 0x20.
bool EMJsonEscapesAreMinimal(const char* body, int32_t length);
// Any value; `depth` containers already enclose it.
bool EMJsonSkipValue(EMJsonCursor& c, int32_t depth);
