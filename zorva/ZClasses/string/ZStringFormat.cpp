// Format and Printf: render with the printf engine first, then copy into a
// block, so arguments may point into the string being replaced.
#include <cstring>

#include "ZString.h"

ZString& ZString::FormatV(ZString& out, const char* format, va_list args) {
    ZPrintfBuffer buffer;
    ZPrintfBufferCreate(&buffer);
    int32_t n = ZPrintfBufferAppendV(&buffer, format, args);
    ZString result;
    if (n > 0) result = FromData(buffer.data, n);
    ZPrintfBufferDestroy(&buffer);
    out.Swap(result);
    return out;
}

ZString& ZString::Format(ZString& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(out, format, args);
    va_end(args);
    return out;
}

int32_t ZString::PrintfV(const char* format, va_list args) {
    ZPrintfBuffer buffer;
    ZPrintfBufferCreate(&buffer);
    int32_t n = ZPrintfBufferAppendV(&buffer, format, args);
    int32_t result = n;
    if (n > 0 || (n == 0 && !IsNull())) {
        // Always a new block: the old one may be shared or hold an argument.
        int32_t length = Length();
        ZStringHeader* h = ZStringBlockAlloc(n > length ? n : length, 1, ZStringMaxLength);
        if (h) {
            char* text = static_cast<char*>(ZStringTextOf(h));
            memcpy(text, buffer.data, size_t(n) + 1);
            h->length = n;
            Take(h);
        } else {
            result = -1;
        }
    }
    ZPrintfBufferDestroy(&buffer);
    return result;
}

int32_t ZString::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = PrintfV(format, args);
    va_end(args);
    return n;
}
