// The integer, pointer, string and character conversions.
#include <cstddef>
#include <cstring>

#include "ZDigits.h"
#include "ZPrintfEmit.h"

namespace zprintf {

// Variadic calls promote char and short to int, so those are read as int and then narrowed: "%hhd"
// of 300 gives 44. Each case must read the type the caller passed, or the arguments after it would
// be misread.
static int64_t SignedArg(Args* args, Size size) {
    switch (size) {
    case Size::Char:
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
        return va_arg(args->list, ptrdiff_t);
    case Size::None:
        break;
    }
    return va_arg(args->list, int);
}

// The narrowing drops high bits and the sign: "%hhu" of -1 gives 255.
static uint64_t UnsignedArg(Args* args, Size size) {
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
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // 2^63 has no signed counterpart.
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
    // The longest text is octal, 22 digits for a 64-bit value.
    char digits[24];
    char* end = digits + sizeof digits;
    char* first;
    if (c == 'x' || c == 'X') {
        first = ZWriteHexBackwards(end, magnitude, c == 'X');
        // Zero gets no prefix, so "%#x" of 0 is plain "0".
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
    // Precision is a minimum digit count: "%.5d" of -42 needs three zeros and gives "-00042".
    int64_t zeros = d.precision > length ? d.precision - length : 0;
    // The alt flag asks for a leading 0, added only if none is there yet: 8 becomes "010", and
    // "%#.3o" of 8 stays "010" because the precision already supplied it. "%#.0o" of 0 has an
    // empty body and still prints "0".
    if (c == 'o' && d.alt && zeros == 0 && (length == 0 || *first != '0')) zeros = 1;
    // A given precision switches the zero flag off: "%08.3d" of 5 is five spaces and "005".
    bool zeroPadding = d.zero && d.precision < 0;
    // Counting back from end rather than using first gives an empty body when length was set to 0
    // above.
    return EmitField(out, d, prefix, prefixLength, zeros, TextBody(end - length, length),
                     zeroPadding);
}

bool EmitPointer(Out* out, const Directive& d, Args* args) {
    void* p = va_arg(args->list, void*);
    if (!p) return EmitField(out, d, nullptr, 0, 0, TextBody("(nil)", 5), false);
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = ZWriteHexBackwards(end, uint64_t(uintptr_t(p)), false);
    // As a prefix, "0x" stays in front of any zero padding.
    return EmitField(out, d, "0x", 2, 0, TextBody(first, end - first), d.zero);
}

bool EmitString(Out* out, const Directive& d, Args* args) {
    const char* s = va_arg(args->list, const char*);
    // The precision applies to this substitute as well, so "%.3s" of null prints "(nu".
    if (!s) s = "(null)";
    // A precision bounds the bytes read: the text need not be terminated.
    int64_t length =
        d.precision >= 0 ? int64_t(strnlen(s, size_t(d.precision))) : int64_t(strlen(s));
    return EmitField(out, d, nullptr, 0, 0, TextBody(s, length), false);
}

bool EmitChar(Out* out, const Directive& d, Args* args) {
    // The length is fixed at 1, so a NUL character is written like any other byte.
    char c = char(va_arg(args->list, int));
    return EmitField(out, d, nullptr, 0, 0, TextBody(&c, 1), false);
}

} // namespace zprintf
