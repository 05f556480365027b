// UTF-8 and UTF-16 primitives. Every function is pure, takes explicit
// lengths and never fails: ill-formed input is replaced with U+FFFD, except
// where the result is the verdict itself (DecodeStrict, SequenceLength,
// IsValidUtf8).
#pragma once

#include <cstdint>

class ZString;
class ZWString;

namespace ZUtf {

constexpr uint32_t kReplacement = 0xFFFD;

// Lenient decoder for text rendering: accepts leads C0-F7 when the value
// is in range for the length; anything else is U+FFFD for one byte.
// Returns bytes consumed (1-4); 0 with *cp = 0 for null text or len <= 0.
int32_t DecodeCodePoint(const char* text, int32_t len, uint32_t* cp);

// Well-formed sequence (RFC 3629) at the start: its length 1-4, else 0.
int32_t SequenceLength(const char* bytes, int32_t len);

// Decodes one well-formed sequence; 0 when the bytes are ill-formed.
int32_t DecodeStrict(const char* bytes, int32_t len, uint32_t* cp);

// DecodeStrict for callers that treat a bad sequence as a value: 1-4, or
// -1 when the bytes are ill-formed or cut short by `available`.
inline int32_t DecodeOneStrict(const char* bytes, int32_t available, uint32_t* cp) {
    int32_t n = DecodeStrict(bytes, available, cp);
    return n > 0 ? n : -1;
}

// Decodes one sequence; an ill-formed one gives U+FFFD and consumes its
// maximal subpart (at least 1 byte). 0 only when len <= 0.
int32_t DecodeReplacing(const char* bytes, int32_t len, uint32_t* cp);

// Writes 1-4 bytes; surrogates and values above 10FFFF write a NUL byte
// and return 0. A null buffer returns 0.
int32_t EncodeCodePoint(uint32_t cp, char out[4]);

// The characters that only steer the direction of the text around them
// (U+061C, U+200E, U+200F, U+202A-202E, U+2066-2069): in a file name they
// make a shown extension differ from the real one.
inline bool IsBidiControl(uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}
// Bytes of the direction control that starts the text; 0 when none does.
int32_t BidiControlLength(const char* bytes, int32_t len);

// True when the bytes up to len or the first NUL, whichever is first,
// are well-formed UTF-8.
bool IsValidUtf8(const char* text, int32_t len);

// Bytes from text[start] that are ASCII and non-NUL, counted in whole
// 16- and 8-byte blocks that never cross a 4 KiB page; the caller checks
// the remainder byte by byte.
int32_t AsciiRunLength(const char* text, int32_t start, int32_t end);

// Conversions into caller buffers. The UTF-16 to UTF-8 direction stops at
// a 0 unit; unpaired surrogates become U+FFFD. WideToUtf8Bound is the
// buffer size that WideToUtf8Into needs (an upper bound), -1 above
// 0x7ffffffe. Utf8ToWideInto needs room for len units and stops at NUL.
int64_t WideToUtf8Bound(const uint16_t* units, int32_t count);
int32_t WideToUtf8Into(char* dst, const uint16_t* units, int32_t count);
int32_t Utf8ToWideInto(uint16_t* dst, const char* text, int32_t len);

// The same into strings: `byteLength` is the UTF-16 length in bytes (units
// x 2). Null input, nothing to convert, a result beyond the string limit
// or a failed allocation give the empty string.
void WideToUtf8(ZString& out, const uint16_t* units, int32_t byteLength);
void Utf8ToWide(ZWString& out, const char* text, int32_t len);

} // namespace ZUtf
