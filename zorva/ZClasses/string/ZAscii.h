// ASCII-only text helpers for protocol words: header names, MIME keywords,
// URL schemes, host names, hex digits. Case folding touches only A-Z and
// a-z, so UTF-8 and every other byte pass through unchanged.
#pragma once

#include <cstdint>

namespace ZAscii {

inline constexpr char kHexLower[] = "0123456789abcdef";
inline constexpr char kHexUpper[] = "0123456789ABCDEF";

inline char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}
inline char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}
inline bool IsLetter(char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Value of a hexadecimal digit of either case, -1 for any other byte.
inline int32_t HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes the 2 * length hex digits of data to out, high digit first, no
// terminator; nothing for a length <= 0.
void HexEncode(const void* data, int32_t length, char* out, bool upper = false);

// The `count` bytes at a and b are equal ignoring ASCII case.
bool EqualNoCase(const char* a, const char* b, int32_t count);
// Both ranges have the same length and equal bytes ignoring ASCII case.
inline bool EqualNoCase(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    return aLength == bLength && EqualNoCase(a, b, aLength);
}
// text[0, length) begins with the NUL-terminated prefix, ASCII case ignored.
bool StartsWithNoCase(const char* text, int32_t length, const char* prefix);
// Offset of the first occurrence of the NUL-terminated needle in
// text[0, length), ASCII case ignored; 0 for an empty needle, -1 for none.
int32_t FindNoCase(const char* text, int32_t length, const char* needle);
inline bool ContainsNoCase(const char* text, int32_t length, const char* needle) {
    return FindNoCase(text, length, needle) >= 0;
}

} // namespace ZAscii
