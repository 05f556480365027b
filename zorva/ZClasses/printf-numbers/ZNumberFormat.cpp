/*
 * Turns doubles and integers into text, in a ZString or a caller's buffer. Doubles within
 * double-conversion's limits are rendered into a stack array and handed over by FromBuilder.
 * Longer requests take their digits from ZDecimalFixed or ZDecimalPrecision, and WriteLayout
 * arranges them in a growable buffer. WriteSpecial has to run before that second path, because NaN
 * and infinity have no digits to expand. Integers are written backwards into a stack array and
 * taken from their first digit.
 */
#include "ZNumberFormat.h"

#include <cstring>

#include <double-conversion/double-to-string.h>

#include "ZDecimal.h"
#include "ZDigits.h"

namespace {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;

constexpr int kFlags =
    DoubleToStringConverter::UNIQUE_ZERO | DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN;
constexpr uint32_t kFixedDecimalsLimit = 0x7FFFFEC0;
constexpr uint32_t kExponentialDigitsLimit = 0x7FFFFF00;

// Built on first use and shared afterwards; C++ makes the initialization of local statics
// thread-safe.
const DoubleToStringConverter& ExponentialConverter(bool upper) {
    static const DoubleToStringConverter lower(kFlags, "Infinity", "NaN", 'e', -6, 21, 6, 0, 2);
    static const DoubleToStringConverter upperCase(kFlags, "Infinity", "NaN", 'E', -6, 21, 6, 0, 2);
    return upper ? upperCase : lower;
}

// Returns false for a finite value and leaves out alone. NaN is the only value unequal to itself,
// and infinity minus infinity is NaN, which compares unequal to 0.
bool WriteSpecial(ZString& out, double value) {
    if (value != value)
        out = ZString::FromCString("NaN");
    else if (value - value != 0)
        out = ZString::FromCString(value < 0 ? "-Infinity" : "Infinity");
    else
        return false;
    return true;
}

// The exact path: sign (none for zero) then the layout, through growable storage.
void WriteLayout(ZString& out, double value, const ZDecimalDigits& digits, int32_t places,
                 char exponentChar) {
    ZPrintfBuffer buffer;
    ZPrintfBufferCreate(&buffer);
    // Negative zero also passes value >= 0, so it gets no sign.
    bool ok = value >= 0 || ZPrintfBufferPut(&buffer, "-", 1);
    if (exponentChar)
        ok = ok && ZDecimalPutExponential(&buffer.sink, &digits, places, false, exponentChar);
    else
        ok = ok && ZDecimalPutFixed(&buffer.sink, &digits, places, false);
    ZString result;
    // If a piece was refused, result stays empty and out becomes empty rather than holding part of
    // a number.
    if (ok) result = ZString::FromData(buffer.data, buffer.length);
    ZPrintfBufferDestroy(&buffer);
    out.Swap(result);
}

void FromBuilder(ZString& out, bool ok, StringBuilder* builder, char* text) {
    // The position has to be read before Finalize, which writes the NUL and invalidates it.
    int32_t length = ok ? builder->position() : 0;
    builder->Finalize();
    out = length > 0 ? ZString::FromData(text, length) : ZString();
}

void FormatExponential(ZString& out, double value, uint32_t digits, bool upper) {
    if (digits > kExponentialDigitsLimit) {
        out.Reset();
        return;
    }
    if (digits <= uint32_t(DoubleToStringConverter::kMaxExponentialDigits)) {
        // The extra 16 bytes hold the sign, first digit, point, exponent letter and sign, up to
        // three exponent digits and the NUL.
        char text[DoubleToStringConverter::kMaxExponentialDigits + 16];
        StringBuilder builder(text, int(sizeof text));
        bool ok = ExponentialConverter(upper).ToExponential(value, int(digits), &builder);
        FromBuilder(out, ok, &builder, text);
        return;
    }
    if (WriteSpecial(out, value)) return;
    ZDecimalDigits d;
    // One more significant digit than places, for the digit before the point: 150 places need 151
    // digits.
    ZDecimalPrecision(value, int32_t(digits) + 1, &d);
    WriteLayout(out, value, d, int32_t(digits), upper ? 'E' : 'e');
}

} // namespace

void ZFormatDoubleShortest(ZString& out, double value) {
    char text[DoubleToStringConverter::kMaxCharsEcmaScriptShortest + 1];
    StringBuilder builder(text, int(sizeof text));
    bool ok = DoubleToStringConverter::EcmaScriptConverter().ToShortest(value, &builder);
    FromBuilder(out, ok, &builder, text);
}

void ZFormatDoubleFixed(ZString& out, double value, uint32_t decimals) {
    if (decimals >= kFixedDecimalsLimit) {
        out.Reset();
        return;
    }
    if (WriteSpecial(out, value)) return;
    double magnitude = value < 0 ? -value : value;
    // The same bounds as in ZDecimalFixed, so a request that gets past here is rounded from the
    // exact expansion.
    if (magnitude < 1e60 &&
        decimals <= uint32_t(DoubleToStringConverter::kMaxFixedDigitsAfterPoint)) {
        char text[DoubleToStringConverter::kMaxFixedDigitsBeforePoint +
                  DoubleToStringConverter::kMaxFixedDigitsAfterPoint + 8];
        StringBuilder builder(text, int(sizeof text));
        bool ok =
            DoubleToStringConverter::EcmaScriptConverter().ToFixed(value, int(decimals), &builder);
        FromBuilder(out, ok, &builder, text);
        return;
    }
    ZDecimalDigits d;
    ZDecimalFixed(value, int32_t(decimals), &d);
    WriteLayout(out, value, d, int32_t(decimals), 0);
}

void ZFormatDoubleExponentialUpper(ZString& out, double value, uint32_t digits) {
    FormatExponential(out, value, digits, true);
}

void ZFormatDoubleExponential(ZString& out, double value, uint32_t digits) {
    FormatExponential(out, value, digits, false);
}

void ZFormatUInt32(ZString& out, uint32_t value) {
    ZFormatUInt64(out, value);
}

void ZFormatUInt64(ZString& out, uint64_t value) {
    char text[ZDecimalDigitsMax];
    char* end = text + sizeof text;
    char* first = ZWriteDecimalBackwards(end, value);
    out = ZString::FromData(first, int32_t(end - first));
}

// Adds no NUL; the returned end is where the caller goes on writing.
char* ZFormatUInt64Into(char* out, uint64_t value) {
    char text[ZDecimalDigitsMax];
    char* end = text + sizeof text;
    char* first = ZWriteDecimalBackwards(end, value);
    memcpy(out, first, size_t(end - first));
    return out + (end - first);
}

char* ZFormatInt64Into(char* out, int64_t value) {
    if (value >= 0) return ZFormatUInt64Into(out, uint64_t(value));
    *out = '-';
    // Unsigned negation also handles the smallest int64_t, giving 9223372036854775808 after the
    // minus.
    return ZFormatUInt64Into(out + 1, 0 - uint64_t(value));
}
