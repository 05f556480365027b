// The double conversions: %g/%G shortest round-trip text in the ECMAScript
// form, %e/%f exact digits from ZDecimal with the usual flags.
#include <cstring>

#include <double-conversion/double-to-string.h>

#include "ZPrintfEmit.h"

namespace zprintf {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;

// The function-local static is built on the first call, and the language makes that thread-safe.
// The limits -6 and 21 are those of the ECMAScript form, so 1e20 is written out in full and 1e21
// gives "1E+21".
static const DoubleToStringConverter& UpperShortestConverter() {
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::UNIQUE_ZERO | DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN,
        "Infinity", "NaN", 'E', -6, 21, 6, 0);
    return converter;
}

static bool EmitShortest(Out* out, const Directive& d, double v) {
    // False for -0.0 and NaN, so zero never gets a minus here. The v == v tests keep '+' and ' '
    // off NaN too.
    bool negative = v < 0;
    char prefix[1];
    int32_t prefixLength = 0;
    if (negative)
        prefix[prefixLength++] = '-';
    else if (d.plus && v == v)
        prefix[prefixLength++] = '+';
    else if (d.space && v == v)
        prefix[prefixLength++] = ' ';
    char text[DoubleToStringConverter::kMaxCharsEcmaScriptShortest + 1];
    StringBuilder builder(text, int(sizeof text));
    const DoubleToStringConverter& converter = d.conversion == 'G'
                                                   ? UpperShortestConverter()
                                                   : DoubleToStringConverter::EcmaScriptConverter();
    converter.ToShortest(negative ? -v : v, &builder);
    // Read before Finalize, which ends the builder's use and invalidates its position.
    int32_t length = builder.position();
    builder.Finalize();
    // Infinity minus itself is NaN, so this is false for infinities and NaN, which are then padded
    // with spaces even under the zero flag.
    bool finite = v - v == 0;
    return EmitField(out, d, prefix, prefixLength, 0, TextBody(text, length), d.zero && finite);
}

bool EmitDouble(Out* out, const Directive& d, Args* args) {
    double v = va_arg(args->list, double);
    char c = d.conversion;
    if (c == 'g' || c == 'G') return EmitShortest(out, d, v);
    // The sign comes from the top bit, not from a comparison, so -0.0 prints as "-0.000000" with
    // %f, unlike %g.
    uint64_t bits;
    memcpy(&bits, &v, 8);
    char prefix[1];
    int32_t prefixLength = 0;
    if (bits >> 63)
        prefix[prefixLength++] = '-';
    else if (d.plus)
        prefix[prefixLength++] = '+';
    else if (d.space)
        prefix[prefixLength++] = ' ';
    bool upper = c == 'E' || c == 'F';
    // NaN and infinity must leave here because ZDecimal takes finite values only.
    if (v != v)
        return EmitField(out, d, prefix, prefixLength, 0, TextBody(upper ? "NAN" : "nan", 3),
                         false);
    if (v - v != 0)
        return EmitField(out, d, prefix, prefixLength, 0, TextBody(upper ? "INF" : "inf", 3),
                         false);
    int32_t decimals = d.precision < 0 ? 6 : d.precision;
    // At least one digit precedes the decimals, so such a text could not fit; failing now saves
    // the expansion.
    if (decimals >= ZPrintfMaxLength) return false;
    ZDecimalDigits digits;
    Body body{nullptr, 0, &digits, decimals, d.alt, 0};
    if (c == 'f' || c == 'F') {
        ZDecimalFixed(v, decimals, &digits);
        body.length = ZDecimalFixedLength(&digits, decimals, d.alt);
    } else {
        // One digit stands before the point, hence the + 1: "%.2e" of 1234.5 takes the three
        // digits 123 and gives "1.23e+03".
        ZDecimalPrecision(v, decimals + 1, &digits);
        body.length = ZDecimalExponentialLength(&digits, decimals, d.alt);
        body.exponentChar = c;
    }
    return EmitField(out, d, prefix, prefixLength, 0, body, d.zero);
}

} // namespace zprintf
