// Internal to the printf engine: one parsed directive, the running output
// and the conversions that render a directive with its argument.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ZDecimal.h"
#include "ZPrintf.h"

namespace zprintf {

enum class Size { None, Char, Short, Long, LongLong, Max, SizeT, PtrDiff };

struct Directive {
    bool left, plus, space, alt, zero;
    int32_t width;
    int32_t precision; // -1: none given
    Size size;
    char conversion;
};

struct Args {
    va_list list;
};

// The sink and the length so far, which never passes ZPrintfMaxLength.
struct Out {
    ZPrintfSink* sink;
    int64_t total;
};

// What follows the sign/prefix: plain text or a decimal layout.
struct Body {
    const char* text;
    int64_t length;
    const ZDecimalDigits* decimal; // non-null: a fixed or exponential layout
    int32_t decimals;
    bool forcePoint;
    char exponentChar; // 0: fixed
};

inline Body TextBody(const char* text, int64_t length) {
    return Body{text, length, nullptr, 0, false, 0};
}

bool Emit(Out* out, const char* data, int64_t length);
// [spaces] prefix [zeros] body [spaces]: `zeros` are part of the value
// (integer precision); the width is padded as the flags say.
bool EmitField(Out* out, const Directive& d, const char* prefix, int32_t prefixLength,
               int64_t zeros, const Body& body, bool zeroPadding);

// %d %i %u %x %X %o, %p, %s, %c
bool EmitInteger(Out* out, const Directive& d, Args* args);
bool EmitPointer(Out* out, const Directive& d, Args* args);
bool EmitString(Out* out, const Directive& d, Args* args);
bool EmitChar(Out* out, const Directive& d, Args* args);
// %e %E %f %F %g %G
bool EmitDouble(Out* out, const Directive& d, Args* args);

} // namespace zprintf
