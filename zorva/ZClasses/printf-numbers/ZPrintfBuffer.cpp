// The two ready-made sinks: a fixed caller buffer that cuts, and growable
// storage that starts inline.
#include <cstring>

#include "ZAlloc.h"
#include "ZPrintf.h"

namespace {

// sink must stay the first member, because PutFixed casts the sink pointer back to the whole
// struct.
struct FixedSink {
    ZPrintfSink sink;
    char* data;
    int32_t room; // bytes of text that fit, terminator excluded
    int32_t used;
};

bool PutFixed(ZPrintfSink* sink, const char* data, int32_t length) {
    FixedSink* f = reinterpret_cast<FixedSink*>(sink);
    // Takes only what fits: room 7, used 5 and a 4-byte piece store 2 bytes. Once full, take is 0.
    int32_t take = f->room - f->used < length ? f->room - f->used : length;
    if (take > 0) {
        memcpy(f->data + f->used, data, size_t(take));
        f->used += take;
    }
    return true; // keep counting past the end, as snprintf does
}

// Makes room for need bytes plus half as much again, so repeated appends seldom reallocate: 300
// becomes 450. Near ZPrintfMaxLength it falls back to need alone. The NUL is added on top of
// capacity.
bool Grow(ZPrintfBuffer* b, int64_t need) {
    int64_t capacity = need + need / 2;
    if (capacity > ZPrintfMaxLength) capacity = need;
    char* fresh;
    // The inline room is part of the struct and cannot be reallocated, so the first move copies
    // the text with its NUL.
    if (b->data == b->room) {
        fresh = static_cast<char*>(ZMalloc(uint64_t(capacity) + 1));
        if (fresh) memcpy(fresh, b->data, size_t(b->length) + 1);
    } else {
        fresh = static_cast<char*>(ZRealloc(b->data, uint64_t(capacity) + 1));
    }
    // data and capacity change only after success, so on failure the struct still refers to its
    // old storage.
    if (!fresh) return false;
    b->data = fresh;
    b->capacity = int32_t(capacity);
    return true;
}

bool PutGrowable(ZPrintfSink* sink, const char* data, int32_t length) {
    return ZPrintfBufferPut(reinterpret_cast<ZPrintfBuffer*>(sink), data, length);
}

} // namespace

int32_t ZSnPrintfV(char* buffer, int32_t capacity, const char* format, va_list args) {
    if (capacity < 0 || (capacity > 0 && !buffer)) return -1;
    // Capacity 0 allows a null buffer and stores nothing, which measures the length a text needs.
    FixedSink f{{PutFixed}, buffer, capacity > 0 ? capacity - 1 : 0, 0};
    int32_t n = ZPrintfV(&f.sink, format, args);
    // used is at most capacity - 1, so the NUL fits. Formatting 12345 into 4 bytes leaves "123"
    // and returns 5.
    if (capacity > 0) buffer[n < 0 ? 0 : f.used] = 0;
    return n;
}

int32_t ZSnPrintf(char* buffer, int32_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = ZSnPrintfV(buffer, capacity, format, args);
    va_end(args);
    return n;
}

void ZPrintfBufferCreate(ZPrintfBuffer* b) {
    b->sink.Put = PutGrowable;
    // data points into the struct itself, so a plain struct copy would still refer to the
    // original's room.
    b->data = b->room;
    b->length = 0;
    b->capacity = int32_t(sizeof b->room) - 1;
    b->failed = false;
    b->room[0] = 0;
}

void ZPrintfBufferDestroy(ZPrintfBuffer* b) {
    if (b->data != b->room) ZFree(b->data);
    // Back to the inline room, so the buffer can be used again and a second destroy frees nothing.
    ZPrintfBufferCreate(b);
}

void ZPrintfBufferReset(ZPrintfBuffer* b) {
    b->length = 0;
    b->data[0] = 0;
    b->failed = false;
}

bool ZPrintfBufferPut(ZPrintfBuffer* b, const char* data, int32_t length) {
    // An empty piece succeeds without touching data; a negative length is refused.
    if (length <= 0) return length == 0;
    int64_t need = int64_t(b->length) + length;
    // Passing the length limit is refused without setting failed, which records allocation
    // failures only.
    if (need > ZPrintfMaxLength) return false;
    if (need > b->capacity && !Grow(b, need)) {
        b->failed = true;
        return false;
    }
    memcpy(b->data + b->length, data, size_t(length));
    b->length = int32_t(need);
    b->data[b->length] = 0;
    return true;
}

int32_t ZPrintfBufferAppendV(ZPrintfBuffer* b, const char* format, va_list args) {
    int32_t before = b->length;
    int32_t n = ZPrintfV(&b->sink, format, args);
    if (n < 0) {
        // Pieces rendered before the failure are dropped by moving the end back. Heap room gained
        // meanwhile is kept, and failed stays set if an allocation was the cause.
        b->length = before;
        b->data[before] = 0;
    }
    return n;
}

int32_t ZPrintfBufferAppend(ZPrintfBuffer* b, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = ZPrintfBufferAppendV(b, format, args);
    va_end(args);
    return n;
}
