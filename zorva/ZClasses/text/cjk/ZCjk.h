// Decoders of the East Asian multi-byte charsets to UTF-16. Each takes the
// source bytes and a destination of `capacity` units and returns the
// pointer just past the last unit written; it never writes past capacity
// and never splits a surrogate pair or a two-unit sequence. Bytes that
// do not form a character become U+FFFD.
#pragma once

#include <cstdint>

namespace ZCjk {

// GB18030 (with GBK's private-use positions); stops at a NUL byte, which
// is not written.
uint16_t* DecodeGb18030(const char* src, int32_t len, uint16_t* dst, int32_t capacity);

// Big5 (with the HKSCS rows); NUL bytes are written as 0 units.
uint16_t* DecodeBig5(const char* src, int32_t len, uint16_t* dst, int32_t capacity);

// Shift_JIS (with the NEC and IBM rows); NUL bytes are written as 0 units.
uint16_t* DecodeShiftJis(const char* src, int32_t len, uint16_t* dst, int32_t capacity);

} // namespace ZCjk
