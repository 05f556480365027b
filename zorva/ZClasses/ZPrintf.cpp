// The conversion engine: parses each directive, renders it with its padding
// and counts the total, refusing anything beyond ZPrintfMaxLength before a
// byte of it is handed to the sink.
#include "ZPrintf.h"

#include <cstddef>
#include <cstring>

#include <double-conversion/double-to-string.h>

#include "ZDecimal.h"
#include "ZDigits.h"

namespace {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;

enum class Size { None, Char, Short, Long, LongLong, Max, SizeT, PtrDiff };

struct Directive {
    bool left, plus, space, alt, zero;
    int32_t width;
    int32_t precision; // -1: none given
    Size size;
    char conversion;
};

// Wrapped in a struct so that helpers can share one list through a pointer. Where va_list is an
// array type, a va_list parameter decays to a pointer and its address has a different type.
struct Args {
    va_list list;
};

struct Out {
    ZPrintfSink* sink;
    int64_t total;
};

bool Emit(Out* out, const char* data, int64_t length) {
    if (length <= 0) return true;
    // The whole piece is refused, not cut short, and the 64-bit total keeps the sum from wrapping.
    if (out->total + length > ZPrintfMaxLength) return false;
    out->total += length;
    return out->sink->Put(out->sink, data, int32_t(length));
}

bool EmitRepeat(Out* out, char c, int64_t count) {
    if (count <= 0) return true;
    if (out->total + count > ZPrintfMaxLength) return false;
    out->total += count;
    return ZPrintfPutRepeat(out->sink, c, count);
}

// What follows the sign/prefix: plain text or a decimal layout.
struct Body {
    const char* text;
    // Must be known before rendering for a decimal layout too, since the padding on the left is
    // emitted first.
    int64_t length;
    const ZDecimalDigits* decimal; // non-null: a fixed or exponential layout
    int32_t decimals;
    bool forcePoint;
    char exponentChar; // 0: fixed
};

bool EmitBody(Out* out, const Body& body) {
    if (!body.decimal) return Emit(out, body.text, body.length);
    // The decimal writers go straight to the sink and bypass Emit, so their output is checked and
    // counted here.
    if (out->total + body.length > ZPrintfMaxLength) return false;
    out->total += body.length;
    if (body.exponentChar)
        return ZDecimalPutExponential(out->sink, body.decimal, body.decimals, body.forcePoint,
                                      body.exponentChar);
    return ZDecimalPutFixed(out->sink, body.decimal, body.decimals, body.forcePoint);
}

// [spaces] prefix [zeros] body [spaces], with `zeros` leading zeros that are
// part of the value (integer precision) and width padding as the flags say.
bool EmitField(Out* out, const Directive& d, const char* prefix, int32_t prefixLength,
               int64_t zeros, const Body& body, bool zeroPadding) {
    // "%+06d" of 42 uses 3 characters and pads 3, giving "+00042": zero padding goes between
    // prefix and digits. "%8.3d" of 42 has one precision zero and five spaces before "042".
    int64_t used = prefixLength + zeros + body.length;
    int64_t pad = d.width > used ? d.width - used : 0;
    if (!d.left && !zeroPadding && !EmitRepeat(out, ' ', pad)) return false;
    if (!Emit(out, prefix, prefixLength)) return false;
    if (!EmitRepeat(out, '0', zeros + (!d.left && zeroPadding ? pad : 0))) return false;
    if (!EmitBody(out, body)) return false;
    // Left alignment wins over zero padding, so the fill on the right is spaces.
    return !d.left || EmitRepeat(out, ' ', pad);
}

Body TextBody(const char* text, int64_t length) {
    return Body{text, length, nullptr, 0, false, 0};
}

int64_t SignedArg(Args* args, Size size) {
    switch (size) {
    case Size::Char:
        // Small types arrive promoted to int and are narrowed only after reading, so "%hhd" of 300
        // prints 44.
        return (signed char)va_arg(args->list, int);
    case Size::Short:
        return (short)va_arg(args->list, int);
    case Size::Long:
        return va_arg(args->list, long);
    case Size::LongLong:
        return va_arg(args->list, long long);
    case Size::Max:
        return va_arg(args->list, intmax_t);
    case Size::SizeT:
    case Size::PtrDiff:
        // For 'z' this is the signed type that corresponds to size_t.
        return va_arg(args->list, ptrdiff_t);
    case Size::None:
        break;
    }
    return va_arg(args->list, int);
}

uint64_t UnsignedArg(Args* args, Size size) {
    switch (size) {
    case Size::Char:
        return (unsigned char)va_arg(args->list, unsigned);
    case Size::Short:
        return (unsigned short)va_arg(args->list, unsigned);
    case Size::Long:
        return va_arg(args->list, unsigned long);
    case Size::LongLong:
        return va_arg(args->list, unsigned long long);
    case Size::Max:
        return va_arg(args->list, uintmax_t);
    case Size::SizeT:
    case Size::PtrDiff:
        return va_arg(args->list, size_t);
    case Size::None:
        break;
    }
    return va_arg(args->list, unsigned);
}

bool EmitInteger(Out* out, const Directive& d, Args* args) {
    char prefix[2];
    int32_t prefixLength = 0;
    uint64_t magnitude;
    char c = d.conversion;
    if (c == 'd' || c == 'i') {
        int64_t v = SignedArg(args, d.size);
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude does not
        // fit a signed one.
        magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
        if (v < 0)
            prefix[prefixLength++] = '-';
        else if (d.plus)
            prefix[prefixLength++] = '+';
        else if (d.space)
            prefix[prefixLength++] = ' ';
    } else {
        magnitude = UnsignedArg(args, d.size);
    }
    // The longest case is 22 octal digits for 64 bits. The digits are written from the end
    // backwards and need no terminator, as the length is passed along.
    char digits[24];
    char* end = digits + sizeof digits;
    char* first;
    if (c == 'x' || c == 'X') {
        first = ZWriteHexBackwards(end, magnitude, c == 'X');
        // Zero gets no "0x", even with '#'.
        if (d.alt && magnitude) {
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = c;
        }
    } else if (c == 'o') {
        first = ZWriteOctalBackwards(end, magnitude);
    } else {
        first = ZWriteDecimalBackwards(end, magnitude);
    }
    int64_t length = end - first;
    if (d.precision == 0 && magnitude == 0) length = 0; // "%.0d" of 0 prints nothing
    int64_t zeros = d.precision > length ? d.precision - length : 0;
    // '#' guarantees a leading zero in octal without doubling one: 8 becomes "010", 0 stays "0",
    // and "%#.0o" of 0 still prints "0".
    if (c == 'o' && d.alt && zeros == 0 && (length == 0 || *first != '0')) zeros = 1;
    // A given precision switches the '0' flag off, so "%05.2d" of 7 is three spaces and "07".
    bool zeroPadding = d.zero && d.precision < 0;
    return EmitField(out, d, prefix, prefixLength, zeros, TextBody(end - length, length),
                     zeroPadding);
}

bool EmitPointer(Out* out, const Directive& d, Args* args) {
    void* p = va_arg(args->list, void*);
    // A null pointer is padded as text, with spaces even under the '0' flag.
    if (!p) return EmitField(out, d, nullptr, 0, 0, TextBody("(nil)", 5), false);
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = ZWriteHexBackwards(end, uint64_t(uintptr_t(p)), false);
    return EmitField(out, d, "0x", 2, 0, TextBody(first, end - first), d.zero);
}

bool EmitString(Out* out, const Directive& d, Args* args) {
    const char* s = va_arg(args->list, const char*);
    // The substitute text obeys the precision as well: "%.3s" of a null pointer prints "(nu".
    if (!s) s = "(null)";
    // A precision bounds the bytes read: the text need not be terminated.
    int64_t length =
        d.precision >= 0 ? int64_t(strnlen(s, size_t(d.precision))) : int64_t(strlen(s));
    return EmitField(out, d, nullptr, 0, 0, TextBody(s, length), false);
}

bool EmitChar(Out* out, const Directive& d, Args* args) {
    char c = char(va_arg(args->list, int));
    // The explicit length of 1 lets a zero byte through as a character.
    return EmitField(out, d, nullptr, 0, 0, TextBody(&c, 1), false);
}

// Matches the library's EcmaScript converter except for the capital 'E' in exponents; built on
// first use.
const DoubleToStringConverter& UpperShortestConverter() {
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::UNIQUE_ZERO | DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN,
        "Infinity", "NaN", 'E', -6, 21, 6, 0);
    return converter;
}

// Prints the shortest digits that read back as the same double and uses neither the precision nor
// '#'. 0.1 gives "0.1", 1e21 gives "1e+21", and negative zero gives a plain "0" because it is not
// below zero.
bool EmitShortest(Out* out, const Directive& d, double v) {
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
    // Taken before Finalize, since the builder's position may not be asked for afterwards.
    int32_t length = builder.position();
    builder.Finalize();
    // Infinity minus itself is NaN, so this is false for both infinity and NaN, which must not be
    // padded with zeros.
    bool finite = v - v == 0;
    return EmitField(out, d, prefix, prefixLength, 0, TextBody(text, length), d.zero && finite);
}

bool EmitDouble(Out* out, const Directive& d, Args* args) {
    double v = va_arg(args->list, double);
    char c = d.conversion;
    if (c == 'g' || c == 'G') return EmitShortest(out, d, v);
    uint64_t bits;
    memcpy(&bits, &v, 8);
    char prefix[1];
    int32_t prefixLength = 0;
    // Testing the sign bit, not v < 0, keeps the minus of negative zero: "%f" prints "-0.000000".
    if (bits >> 63)
        prefix[prefixLength++] = '-';
    else if (d.plus)
        prefix[prefixLength++] = '+';
    else if (d.space)
        prefix[prefixLength++] = ' ';
    bool upper = c == 'E' || c == 'F';
    if (v != v)
        return EmitField(out, d, prefix, prefixLength, 0, TextBody(upper ? "NAN" : "nan", 3),
                         false);
    if (v - v != 0)
        return EmitField(out, d, prefix, prefixLength, 0, TextBody(upper ? "INF" : "inf", 3),
                         false);
    int32_t decimals = d.precision < 0 ? 6 : d.precision;
    // So many decimals could never fit the output limit, so the digits are not even computed.
    if (decimals >= ZPrintfMaxLength) return false;
    ZDecimalDigits digits;
    Body body{nullptr, 0, &digits, decimals, d.alt, 0};
    if (c == 'f' || c == 'F') {
        ZDecimalFixed(v, decimals, &digits);
        body.length = ZDecimalFixedLength(&digits, decimals, d.alt);
    } else {
        // The exponential form has one digit before the point, so "%.2e" needs three significant
        // digits.
        ZDecimalPrecision(v, decimals + 1, &digits);
        body.length = ZDecimalExponentialLength(&digits, decimals, d.alt);
        body.exponentChar = c;
    }
    return EmitField(out, d, prefix, prefixLength, 0, body, d.zero);
}

// Reads digits into *value; false when they overflow 32 bits.
bool ParseNumber(const char** p, int32_t* value) {
    // Without any digit the value is 0, which gives "%.f" a precision of 0 and a directive without
    // a width no padding.
    int64_t n = 0;
    while (**p >= '0' && **p <= '9') {
        n = n * 10 + (**p - '0');
        // Checked after each digit, so n never grows far enough to overflow 64 bits.
        if (n > 0x7fffffff) return false;
        (*p)++;
    }
    *value = int32_t(n);
    return true;
}

bool ParseSize(const char** p, Size* size) {
    switch (**p) {
    case 'h':
        (*p)++;
        *size = **p == 'h' ? ((*p)++, Size::Char) : Size::Short;
        return true;
    case 'l':
        (*p)++;
        *size = **p == 'l' ? ((*p)++, Size::LongLong) : Size::Long;
        return true;
    case 'j':
        *size = Size::Max;
        break;
    case 'z':
        *size = Size::SizeT;
        break;
    case 't':
        *size = Size::PtrDiff;
        break;
    // Nothing is consumed here, so the character is left to be read as the conversion letter.
    default:
        *size = Size::None;
        return true;
    }
    (*p)++;
    return true;
}

// Parses one directive after its '%'; false for an invalid one.
bool ParseDirective(const char** p, Args* args, Directive* d) {
    *d = Directive{false, false, false, false, false, 0, -1, Size::None, 0};
    // Flags may come in any order and repeat. A leading '0' is taken here, so "%08d" means zero
    // padding and width 8.
    for (;; (*p)++) {
        char c = **p;
        if (c == '-')
            d->left = true;
        else if (c == '+')
            d->plus = true;
        else if (c == ' ')
            d->space = true;
        else if (c == '#')
            d->alt = true;
        else if (c == '0')
            d->zero = true;
        else
            break;
    }
    if (**p == '*') {
        (*p)++;
        int w = va_arg(args->list, int);
        // The lowest int has no positive counterpart, so the negation below would overflow.
        if (w == int(0x80000000u)) return false;
        if (w < 0) {
            // A negative width argument means left alignment: "%*d" with -5 acts like "%-5d".
            d->left = true;
            w = -w;
        }
        d->width = w;
    } else if (!ParseNumber(p, &d->width)) {
        return false;
    }
    if (**p == '.') {
        (*p)++;
        if (**p == '*') {
            (*p)++;
            int precision = va_arg(args->list, int);
            // A negative precision argument counts as none given, so "%.*f" with -1 prints six
            // decimals.
            d->precision = precision < 0 ? -1 : precision;
        } else if (!ParseNumber(p, &d->precision)) {
            return false;
        }
    }
    if (!ParseSize(p, &d->size)) return false;
    d->conversion = **p;
    // Does not step past the end of the format; the zero conversion is then refused by
    // EmitDirective.
    if (d->conversion) (*p)++;
    return true;
}

bool EmitDirective(Out* out, const Directive& d, Args* args) {
    switch (d.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return EmitInteger(out, d, args);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        // %lf is the same double; other sizes (and L) are refused.
        if (d.size != Size::None && d.size != Size::Long) return false;
        return EmitDouble(out, d, args);
    // A size would ask for another argument type, such as wide text with "%ls", so it is refused
    // before the argument is read.
    case 'c':
        return d.size == Size::None && EmitChar(out, d, args);
    case 's':
        return d.size == Size::None && EmitString(out, d, args);
    case 'p':
        return d.size == Size::None && EmitPointer(out, d, args);
    default:
        return false; // %n, %a, unknown letters and a format ending in '%'
    }
}

} // namespace

// Sends the run in blocks of up to 64, so 150 characters go out as 64, 64 and 22. It does not
// count them: the caller adds them to its total.
bool ZPrintfPutRepeat(ZPrintfSink* sink, char c, int64_t count) {
    char block[64];
    memset(block, c, sizeof block);
    while (count > 0) {
        int32_t piece = count < int64_t(sizeof block) ? int32_t(count) : int32_t(sizeof block);
        if (!sink->Put(sink, block, piece)) return false;
        count -= piece;
    }
    return true;
}

int32_t ZPrintfV(ZPrintfSink* sink, const char* format, va_list list) {
    if (!sink || !format) return -1;
    Out out{sink, 0};
    Args args;
    // Works on a copy, so the caller's list is not advanced.
    va_copy(args.list, list);
    bool ok = true;
    const char* p = format;
    while (ok && *p) {
        const char* run = p;
        while (*p && *p != '%')
            p++;
        if (p > run && !Emit(&out, run, p - run)) {
            ok = false;
            break;
        }
        if (!*p) break;
        p++;
        // Only a directly doubled '%' is literal; with flags or a width in between, as in "%5%",
        // the directive is refused.
        if (*p == '%') {
            p++;
            ok = Emit(&out, "%", 1);
            continue;
        }
        Directive d;
        // The first failure ends the loop and makes the result -1, but text already handed to the
        // sink stays there.
        ok = ParseDirective(&p, &args, &d) && EmitDirective(&out, d, &args);
    }
    va_end(args.list);
    return ok ? int32_t(out.total) : -1;
}

int32_t ZPrintfTo(ZPrintfSink* sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = ZPrintfV(sink, format, args);
    va_end(args);
    return n;
}
