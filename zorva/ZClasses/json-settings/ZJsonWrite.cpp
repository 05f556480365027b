// Compact JSON writer: no white space, shortest round-trip numbers.
#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZJson.h"
#include "ZNumberFormat.h"
#include "ZString.h"

#include <cstring>

namespace {

// Output buffer shared by the Put functions. Once failed is set, Put does nothing, so callers
// write on without checking and Serialize tests the flag once at the end. used does not count the
// final NUL.
struct Writer {
    char* out = nullptr;
    uint64_t capacity = 0;
    uint64_t used = 0;
    bool failed = false;
    int depth = 0;
};

// Makes room for extra bytes plus the NUL, growing by half each time: with 250 used and 10 more,
// 261 are needed and 256 becomes 384.
bool Grow(Writer& w, uint64_t extra) {
    uint64_t need = w.used + extra + 1; // room for the final NUL
    if (need <= w.capacity) return true;
    uint64_t cap = w.capacity ? w.capacity : 256;
    while (cap < need)
        cap += cap / 2;
    // Kept in a local first, so that w.out is not lost on failure and Serialize can still free it.
    auto* grown = static_cast<char*>(ZRealloc(w.out, cap));
    if (!grown) {
        w.failed = true;
        return false;
    }
    w.out = grown;
    w.capacity = cap;
    return true;
}

void Put(Writer& w, const char* data, uint64_t n) {
    if (w.failed || !Grow(w, n)) return;
    memcpy(w.out + w.used, data, n);
    w.used += n;
}

void PutChar(Writer& w, char c) {
    Put(w, &c, 1);
}

// The tree writer's own string form, not ZJsonAppendEscaped's: backspace
// and form feed get their short escapes and other control bytes upper-case
// hex, as every document written so far has them.
void PutQuoted(Writer& w, const char* s, uint64_t n) {
    const char* hex = ZAscii::kHexUpper;
    PutChar(w, '"');
    // Start of the plain bytes not yet written. They go out in one piece when an escape or the end
    // is reached: a"b is written as a, then \", then b. Bytes from 0x80 up count as plain, so
    // UTF-8 passes through unchanged.
    uint64_t run = 0;
    for (uint64_t i = 0; i < n; i++) {
        auto c = static_cast<uint8_t>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        Put(w, s + run, i - run);
        run = i + 1;
        switch (c) {
        case '\b':
            Put(w, "\\b", 2);
            break;
        case '\t':
            Put(w, "\\t", 2);
            break;
        case '\n':
            Put(w, "\\n", 2);
            break;
        case '\f':
            Put(w, "\\f", 2);
            break;
        case '\r':
            Put(w, "\\r", 2);
            break;
        case '"':
            Put(w, "\\\"", 2);
            break;
        case '\\':
            Put(w, "\\\\", 2);
            break;
        default: {
            char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            Put(w, esc, 6);
        }
        }
    }
    Put(w, s + run, n - run);
    PutChar(w, '"');
}

void PutNumber(Writer& w, double d) {
    ZString text;
    ZFormatDoubleShortest(text, d);
    // A number without text fails the whole document, since going on would leave a member with no
    // value.
    if (text.Length() == 0) {
        w.failed = true;
        return;
    }
    Put(w, text.CStr(), uint64_t(text.Length()));
}

void PutValue(Writer& w, const ZJsonValue* v);

void PutContainer(Writer& w, const ZJsonValue* v) {
    // One level stricter than the parser: a tree 1024 deep is refused.
    if (w.depth + 1 >= ZJsonValue::kMaxDepth) {
        w.failed = true;
        return;
    }
    w.depth++;
    bool object = v->kind == ZJsonValue::kObject;
    PutChar(w, object ? '{' : '[');
    // Checking failed here ends the walk early instead of visiting the rest of a large tree for
    // nothing.
    for (uint64_t i = 0; i < v->size && !w.failed; i++) {
        if (i) PutChar(w, ',');
        if (object) {
            const ZJsonEntry& e = v->payload.entries[i];
            PutQuoted(w, e.key, e.keyLength);
            PutChar(w, ':');
            PutValue(w, &e.value);
        } else {
            PutValue(w, &v->payload.items[i]);
        }
    }
    PutChar(w, object ? '}' : ']');
    w.depth--;
}

void PutValue(Writer& w, const ZJsonValue* v) {
    switch (v->kind) {
    case ZJsonValue::kNumber:
    case ZJsonValue::kNumberAlt:
        PutNumber(w, v->payload.number);
        break;
    case ZJsonValue::kString:
        PutQuoted(w, v->payload.string, v->size);
        break;
    case ZJsonValue::kTrue:
        Put(w, "true", 4);
        break;
    case ZJsonValue::kFalse:
        Put(w, "false", 5);
        break;
    case ZJsonValue::kArray:
    case ZJsonValue::kObject:
        PutContainer(w, v);
        break;
    // Null, and any kind not listed above, is written as null.
    default:
        Put(w, "null", 4);
        break;
    }
}

} // namespace

// Returns a NUL-terminated text that the caller must release with ZFree. On a null v or any
// failure the result is nullptr and *length is 0; there is no partial output.
char* ZJsonValue::Serialize(const ZJsonValue* v, uint64_t* length) {
    if (length) *length = 0;
    if (!v) return nullptr;
    Writer w;
    Grow(w, 0);
    PutValue(w, v);
    if (w.failed) {
        ZFree(w.out);
        return nullptr;
    }
    // Grow has kept this byte free on each call, so no further check is needed.
    w.out[w.used] = '\0';
    if (length) *length = w.used;
    return w.out;
}
