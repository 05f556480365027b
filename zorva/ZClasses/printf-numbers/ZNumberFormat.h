// Numbers to text. Doubles go through double-conversion's ECMAScript
// settings (so "NaN", "Infinity", "-0" written as "0"); beyond the
// library's limits (over 100 decimals or 1e60 in fixed form, over 120
// digits in exponential form) the digits come from an exact expansion,
// correctly rounded with halfway cases away from zero, then '0's.
#pragma once

#include <cstdint>

#include "ZString.h"

// Shortest text that reads back to the same double: 0.1, 1e+21, 1.23e-7,
// 123456789012345680000.
void ZFormatDoubleShortest(ZString& out, double value);
// Exactly `decimals` places; empty for 0x7FFFFEC0 or more.
void ZFormatDoubleFixed(ZString& out, double value, uint32_t decimals);
// d.ddd with `digits` places and an exponent of at least two digits
// (1.50E+05, 2.000e-07); empty above 0x7FFFFF00 digits.
void ZFormatDoubleExponentialUpper(ZString& out, double value, uint32_t digits);
void ZFormatDoubleExponential(ZString& out, double value, uint32_t digits);

void ZFormatUInt32(ZString& out, uint32_t value);
void ZFormatUInt64(ZString& out, uint64_t value);
// The decimal digits of value written at out, which has room for 20 bytes
// (21 with a sign); returns the end. For writers of long texts.
char* ZFormatUInt64Into(char* out, uint64_t value);
char* ZFormatInt64Into(char* out, int64_t value);
