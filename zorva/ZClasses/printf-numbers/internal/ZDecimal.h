// Decimal digits of a finite double for the fixed and exponential forms, and
// their layout. Used by the printf engine and the number formatting.
// The value reads as 0.d1d2...dn x 10^point; digits past `length` are '0'.
// Rounding is exact with halfway cases away from zero: double-conversion's
// converters within their limits, an exact big-number expansion beyond.
#pragma once

#include <cstdint>

#include "ZPrintf.h"

struct ZDecimalDigits {
    char digits[808]; // a double has at most 767 significant decimal digits
    int32_t length;
    int32_t point;
    bool negative; // sign bit, so also set for -0.0
};

// Digits for `decimals` places after the point (decimals >= 0).
void ZDecimalFixed(double value, int32_t decimals, ZDecimalDigits* out);
// `count` significant digits (count >= 1).
void ZDecimalPrecision(double value, int32_t count, ZDecimalDigits* out);
// Every digit of the exact value, trailing zeros dropped ("0", point 1 for 0).
void ZDecimalExact(double value, ZDecimalDigits* out);

// Length and text of the unsigned forms: "int[.frac]" with `decimals`
// places, and "d[.ddd]e+XX" with `decimals` digits after the point. The
// point is written when decimals > 0 or forcePoint.
int64_t ZDecimalFixedLength(const ZDecimalDigits* d, int32_t decimals, bool forcePoint);
bool ZDecimalPutFixed(ZPrintfSink* sink, const ZDecimalDigits* d, int32_t decimals,
                      bool forcePoint);
int64_t ZDecimalExponentialLength(const ZDecimalDigits* d, int32_t decimals, bool forcePoint);
bool ZDecimalPutExponential(ZPrintfSink* sink, const ZDecimalDigits* d, int32_t decimals,
                            bool forcePoint, char exponentChar);
