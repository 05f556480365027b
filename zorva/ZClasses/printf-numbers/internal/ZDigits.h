// Unsigned integers to decimal and hexadecimal digits, written backwards so
// the caller needs no length up front.
#pragma once

#include <cstdint>

// Longest decimal text of a 64-bit value.
constexpr int32_t ZDecimalDigitsMax = 20;

// Writes the digits of value so that they end just before `end`; returns
// the first digit. 0 gives "0".
char* ZWriteDecimalBackwards(char* end, uint64_t value);
// Same in base 16 (lower or upper case letters) and base 8.
char* ZWriteHexBackwards(char* end, uint64_t value, bool upper);
char* ZWriteOctalBackwards(char* end, uint64_t value);
