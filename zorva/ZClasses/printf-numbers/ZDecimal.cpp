// Digits within double-conversion's limits come from the library; beyond
// them from the exact expansion, rounded here the same way (half away).
#include "ZDecimal.h"

#include <double-conversion/double-to-string.h>

namespace {

using double_conversion::DoubleToStringConverter;

constexpr double kLibraryFixedLimit = 1e60;

// Keeps the first n digits, rounding halfway cases away from zero.
void RoundAt(ZDecimalDigits* d, int64_t n) {
    // With n digits or fewer there is nothing to drop, and no zeros are added; the layout
    // functions pad instead.
    if (n >= d->length) return;
    // The first digit lies below the first dropped place, so the value is under a tenth of the
    // last kept unit and rounds to zero, stored as no digits. When n is 0 the first digit still
    // decides: 0.6 to no decimals becomes 1.
    if (n < 0) {
        d->length = 0;
        return;
    }
    // One digit is enough to decide: a 5 followed by anything is at least half, and halves go up
    // in magnitude.
    bool up = d->digits[n] >= '5';
    int32_t i = int32_t(n) - 1;
    if (up) {
        // Nines that would carry are cut off instead of being turned into zeros: "12996" kept to 4
        // digits becomes "13" with the same point.
        while (i >= 0 && d->digits[i] == '9')
            i--;
        // All kept digits were nines, so the carry makes a new leading digit: "996" with point 1
        // (9.96) kept to 2 digits becomes "1" with point 2, which is 10.
        if (i < 0) {
            d->digits[0] = '1';
            d->length = 1;
            d->point += 1;
            return;
        }
        d->digits[i]++;
    } else {
        while (i >= 0 && d->digits[i] == '0')
            i--;
    }
    d->length = i + 1;
}

// point counts the digits before the decimal point, so "125" with point 1 is 1.25 and with point
// -1 is 0.0125.
void LibraryDigits(double value, DoubleToStringConverter::DtoaMode mode, int32_t requested,
                   ZDecimalDigits* out) {
    int length = 0, point = 0;
    bool sign = false;
    DoubleToStringConverter::DoubleToAscii(value, mode, requested, out->digits,
                                           int(sizeof out->digits), &sign, &length, &point);
    out->length = length;
    out->point = point;
    out->negative = sign;
}

int32_t DecimalWidth(int32_t v) {
    int32_t width = 1;
    while (v >= 10) {
        v /= 10;
        width++;
    }
    return width;
}

} // namespace

void ZDecimalFixed(double value, int32_t decimals, ZDecimalDigits* out) {
    double magnitude = value < 0 ? -value : value;
    if (magnitude < kLibraryFixedLimit &&
        decimals <= DoubleToStringConverter::kMaxFixedDigitsAfterPoint) {
        LibraryDigits(value, DoubleToStringConverter::FIXED, decimals, out);
        return;
    }
    ZDecimalExact(value, out);
    // Digits to keep are those before the point plus the decimals: point 61 and 2 decimals keep
    // 63. The sum is made in 64 bits because decimals may be close to the int32_t limit.
    RoundAt(out, int64_t(out->point) + decimals);
}

void ZDecimalPrecision(double value, int32_t count, ZDecimalDigits* out) {
    if (count <= DoubleToStringConverter::kMaxPrecisionDigits) {
        LibraryDigits(value, DoubleToStringConverter::PRECISION, count, out);
        return;
    }
    ZDecimalExact(value, out);
    RoundAt(out, count);
}

int64_t ZDecimalFixedLength(const ZDecimalDigits* d, int32_t decimals, bool forcePoint) {
    int64_t integer = d->length > 0 && d->point > 0 ? d->point : 1;
    return integer + (decimals > 0 || forcePoint ? 1 : 0) + decimals;
}

bool ZDecimalPutFixed(ZPrintfSink* sink, const ZDecimalDigits* d, int32_t decimals,
                      bool forcePoint) {
    // No digits means the value was rounded to zero, whatever point still says.
    int32_t point = d->length > 0 ? d->point : 0;
    if (point <= 0) {
        if (!sink->Put(sink, "0", 1)) return false;
    } else {
        // Digits may end before the point does; "1" with point 61 is sent as one digit and 60
        // zeros.
        int32_t shown = point < d->length ? point : d->length;
        if (!sink->Put(sink, d->digits, shown)) return false;
        if (!ZPrintfPutRepeat(sink, '0', point - shown)) return false;
    }
    if (decimals == 0 && !forcePoint) return true;
    if (!sink->Put(sink, ".", 1)) return false;
    // Fraction places p = 0.. map to digit index point + p.
    int64_t leading = point < 0 ? -int64_t(point) : 0;
    // Digits "5" with point -1 (0.05) and 3 decimals: one leading zero, then from 0, room 2, one
    // digit taken and one zero added, giving "0.050". The cap covers values whose first digit lies
    // past the last decimal.
    if (leading > decimals) leading = decimals;
    if (!ZPrintfPutRepeat(sink, '0', leading)) return false;
    int64_t from = point + leading;
    int64_t available = d->length - from;
    int64_t room = decimals - leading;
    // available is negative when the point lies beyond the stored digits, and the whole fraction
    // is then zeros.
    int64_t taken = available < 0 ? 0 : (available < room ? available : room);
    if (taken > 0 && !sink->Put(sink, d->digits + from, int32_t(taken))) return false;
    return ZPrintfPutRepeat(sink, '0', room - taken);
}

int64_t ZDecimalExponentialLength(const ZDecimalDigits* d, int32_t decimals, bool forcePoint) {
    int32_t exponent = d->point - 1;
    int32_t width = DecimalWidth(exponent < 0 ? -exponent : exponent);
    return 1 + (decimals > 0 || forcePoint ? 1 : 0) + int64_t(decimals) + 2 +
           (width < 2 ? 2 : width);
}

bool ZDecimalPutExponential(ZPrintfSink* sink, const ZDecimalDigits* d, int32_t decimals,
                            bool forcePoint, char exponentChar) {
    // Needs at least one digit in d; zero qualifies, being stored as "0" with point 1, which gives
    // exponent 0.
    if (!sink->Put(sink, d->digits, 1)) return false;
    if (decimals > 0 || forcePoint) {
        if (!sink->Put(sink, ".", 1)) return false;
        // Fewer digits than requested can be stored, so the rest is filled up: "15" with 3
        // decimals gives 1.500.
        int64_t rest = d->length - 1 < decimals ? d->length - 1 : decimals;
        if (rest > 0 && !sink->Put(sink, d->digits + 1, int32_t(rest))) return false;
        if (!ZPrintfPutRepeat(sink, '0', decimals - rest)) return false;
    }
    int32_t exponent = d->point - 1;
    char text[16];
    int32_t n = 0;
    text[n++] = exponentChar;
    text[n++] = exponent < 0 ? '-' : '+';
    int32_t magnitude = exponent < 0 ? -exponent : exponent;
    int32_t width = DecimalWidth(magnitude);
    // The exponent has at least two digits: 5 is written as e+05, while -300 stays e-300.
    if (width < 2) text[n++] = '0';
    for (int32_t i = width - 1; i >= 0; i--, magnitude /= 10)
        text[n + i] = char('0' + magnitude % 10);
    return sink->Put(sink, text, n + width);
}
