// The printf driver: copies literal runs, parses each directive and hands
// it to its conversion.
#include "ZPrintf.h"

#include <cstring>

#include "ZPrintfEmit.h"

namespace {

using namespace zprintf;

// Reads digits into *value; false when they overflow 32 bits.
bool ParseNumber(const char** p, int32_t* value) {
    // 64 bits let the next digit be added before the range check without overflow. With no digits
    // the result is 0, so "%.f" means precision 0 and a missing width is 0.
    int64_t n = 0;
    while (**p >= '0' && **p <= '9') {
        n = n * 10 + (**p - '0');
        if (n > 0x7fffffff) return false;
        (*p)++;
    }
    *value = int32_t(n);
    return true;
}

bool ParseSize(const char** p, Size* size) {
    // The doubled letters need a second look after the first is consumed: "hd" is Short and "hhd"
    // is Char, both leaving 'd' as the conversion.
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
    // Flags may come in any order and repeat. A '0' counts as a flag only here, before the width:
    // "%05d" has the zero flag and width 5, while "%10d" has width 10.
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
        // Arguments are taken in the order width, precision, value, matching the order of the
        // format.
        int w = va_arg(args->list, int);
        // The smallest int cannot be negated below without overflow.
        if (w == int(0x80000000u)) return false;
        if (w < 0) {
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
            // A negative precision argument counts as none given, the same -1 that d starts with.
            d->precision = precision < 0 ? -1 : precision;
        } else if (!ParseNumber(p, &d->precision)) {
            return false;
        }
    }
    if (!ParseSize(p, &d->size)) return false;
    d->conversion = **p;
    // The terminator is not stepped over, so p stays inside a format that ends in an unfinished
    // directive; EmitDirective then refuses it.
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

// Sends blocks of up to 64 bytes, so 150 copies go out as 64, 64 and 22. A count of zero or less
// sends nothing and succeeds.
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
    // Works on a copy, so the caller's list is not advanced. Keeping it inside Args lets the
    // parser and the conversions advance one shared list through a pointer.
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
        if (*p == '%') {
            p++;
            ok = Emit(&out, "%", 1);
            continue;
        }
        Directive d;
        // An invalid directive stops before its conversion runs, but text sent earlier stays in
        // the sink.
        ok = ParseDirective(&p, &args, &d) && EmitDirective(&out, d, &args);
    }
    // The loop is left only by break or its condition, so va_end is reached on success and failure
    // alike.
    va_end(args.list);
    return ok ? int32_t(out.total) : -1;
}
