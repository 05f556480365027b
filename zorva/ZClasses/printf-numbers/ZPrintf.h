// The framework's printf engine. Formats render into a sink, so callers
// choose the storage: a fixed caller buffer (the logger's stack line), the
// growable ZPrintfBuffer, or a sink of their own.
//
// Conversions: %d %i %u %x %X %o %c %s %p %% and %e %E %f %F %g %G, with the
// flags - + space # 0, width and precision (numbers or *), and the length
// modifiers hh h l ll j z t. Differences from the C library:
//  - %g and %G give the shortest text that reads back to the same double,
//    whatever the precision ("Infinity", "-Infinity", "NaN"; %G writes 'E');
//  - %e and %f print "inf" and "nan" (%E and %F: "INF", "NAN");
//  - %s of a null pointer prints "(null)" (cut by a precision like any
//    text), %p of null prints "(nil)";
//  - %n, %a, positional arguments, wide %lc/%ls and L are refused.
// Rounding of %e and %f is exact, halfway cases away from zero. Nothing
// depends on the C library's locale.
//
// Every entry returns the total length of the rendered text, or -1 when the
// format is invalid, the total would exceed ZPrintfMaxLength or a sink
// refused a piece. After -1 a sink may hold a partial rendering.
#pragma once

#include <cstdarg>
#include <cstdint>

#define ZPRINTF_CHECK(fmt, args) __attribute__((format(printf, fmt, args)))

constexpr int32_t ZPrintfMaxLength = 0x7ffffffe;

// Receives the rendered text piece by piece, in order. Returning false stops
// the rendering, which then fails.
struct ZPrintfSink {
    bool (*Put)(ZPrintfSink* sink, const char* data, int32_t length);
};

// Hands `count` copies of c to the sink in pieces; false when it refused one.
bool ZPrintfPutRepeat(ZPrintfSink* sink, char c, int64_t count);

int32_t ZPrintfV(ZPrintfSink* sink, const char* format, va_list args);

// snprintf's contract: writes at most capacity - 1 bytes and a NUL (when
// capacity > 0) and returns the length the whole text needs, so a result
// >= capacity means the text was cut. On -1 the buffer holds "".
int32_t ZSnPrintfV(char* buffer, int32_t capacity, const char* format, va_list args);
int32_t ZSnPrintf(char* buffer, int32_t capacity, const char* format, ...) ZPRINTF_CHECK(3, 4);

// Growable storage: starts in its inline room and moves to the heap (ZMalloc)
// when the text outgrows it. Appends; `data` is always NUL-terminated.
struct ZPrintfBuffer {
    ZPrintfSink sink;
    char* data;
    int32_t length;
    int32_t capacity; // bytes of text room, not counting the terminator
    bool failed;      // an allocation failed; sticky until Reset
    char room[256];
};

void ZPrintfBufferCreate(ZPrintfBuffer* buffer);
void ZPrintfBufferDestroy(ZPrintfBuffer* buffer);
// Empties the text (keeping heap room) and clears the failed flag.
void ZPrintfBufferReset(ZPrintfBuffer* buffer);
// Appends the rendering; returns its length or -1 (the text is then
// restored to what it was before the call).
int32_t ZPrintfBufferAppendV(ZPrintfBuffer* buffer, const char* format, va_list args);
int32_t ZPrintfBufferAppend(ZPrintfBuffer* buffer, const char* format, ...) ZPRINTF_CHECK(2, 3);
// Appends raw bytes; false on allocation failure or beyond ZPrintfMaxLength.
bool ZPrintfBufferPut(ZPrintfBuffer* buffer, const char* data, int32_t length);
