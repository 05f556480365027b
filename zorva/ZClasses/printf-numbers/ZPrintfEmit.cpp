// Field layout shared by every conversion: padding, prefix, body, and the
// length check that runs before a byte is handed to the sink.
#include "ZPrintfEmit.h"

namespace zprintf {

// The total is charged before Put, so after a failed Put it still includes these bytes. An empty
// piece succeeds without calling the sink.
bool Emit(Out* out, const char* data, int64_t length) {
    if (length <= 0) return true;
    if (out->total + length > ZPrintfMaxLength) return false;
    out->total += length;
    return out->sink->Put(out->sink, data, int32_t(length));
}

static bool EmitRepeat(Out* out, char c, int64_t count) {
    if (count <= 0) return true;
    if (out->total + count > ZPrintfMaxLength) return false;
    out->total += count;
    return ZPrintfPutRepeat(out->sink, c, count);
}

static bool EmitBody(Out* out, const Body& body) {
    if (!body.decimal) return Emit(out, body.text, body.length);
    // The decimal writers go straight to the sink and bypass Emit, so the length is checked and
    // charged here. It must have been computed with the same decimals and forcePoint that are
    // passed on below.
    if (out->total + body.length > ZPrintfMaxLength) return false;
    out->total += body.length;
    if (body.exponentChar)
        return ZDecimalPutExponential(out->sink, body.decimal, body.decimals, body.forcePoint,
                                      body.exponentChar);
    return ZDecimalPutFixed(out->sink, body.decimal, body.decimals, body.forcePoint);
}

bool EmitField(Out* out, const Directive& d, const char* prefix, int32_t prefixLength,
               int64_t zeros, const Body& body, bool zeroPadding) {
    // "%+08d" of 42 has used 3 and pad 5: the zeros go between prefix and body, giving "+0000042".
    // With the left flag the pad becomes trailing spaces, whatever zeroPadding says.
    int64_t used = prefixLength + zeros + body.length;
    int64_t pad = d.width > used ? d.width - used : 0;
    if (!d.left && !zeroPadding && !EmitRepeat(out, ' ', pad)) return false;
    if (!Emit(out, prefix, prefixLength)) return false;
    if (!EmitRepeat(out, '0', zeros + (!d.left && zeroPadding ? pad : 0))) return false;
    if (!EmitBody(out, body)) return false;
    return !d.left || EmitRepeat(out, ' ', pad);
}

} // namespace zprintf
