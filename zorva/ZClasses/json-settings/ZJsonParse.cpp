// Strict one-pass JSON parser. Elements and string bytes collect on a scratch
// arena so each container and string is allocated once, at its final size.
// The arena starts on the stack; only larger documents take it to the heap.
#include "ZAlloc.h"
#include "ZJson.h"
#include "ZJsonBlocks.h"
#include "ZJsonScan.h"

#include <cstddef>
#include <cstring>
#include <double-conversion/double-conversion.h>

namespace {

constexpr uint64_t kStackArena = 1024;

struct Parser {
    const char* p;
    ZJsonBlockShelf* shelf; // the thread's kept blocks, asked for once
    alignas(16) uint8_t stack[kStackArena];
    uint8_t* arena = stack;
    uint64_t capacity = kStackArena;
    uint64_t used = 0;
    bool failed = false;
    int depth = 0;
};

__attribute__((noinline)) bool Grow(Parser& ps, uint64_t need) {
    uint64_t cap = ps.capacity;
    while (cap < need) {
        uint64_t grown = cap + cap / 2;
        cap = grown > cap ? grown : need;
    }
    bool onStack = ps.arena == ps.stack;
    auto* grown = static_cast<uint8_t*>(onStack ? ZMalloc(cap) : ZRealloc(ps.arena, cap));
    if (!grown) {
        ps.failed = true;
        return false;
    }
    if (onStack) memcpy(grown, ps.stack, ps.used);
    ps.arena = grown;
    ps.capacity = cap;
    return true;
}

inline bool Reserve(Parser& ps, uint64_t extra) {
    uint64_t need = ps.used + extra;
    return need <= ps.capacity || Grow(ps, need);
}

// A block for the tree; a failure marks the parse as out of memory.
inline void* Take(Parser& ps, uint64_t size) {
    void* p = ZJsonTakeKept(ps.shelf, size);
    if (!p) ps.failed = true;
    return p;
}

inline void Give(Parser& ps, void* p, uint64_t size) {
    ZJsonGiveKept(ps.shelf, p, size);
}

// Compact texts have no white space at all: one compare settles it.
inline void SkipSpace(Parser& ps) {
    if (static_cast<uint8_t>(*ps.p) > ' ') return;
    while (*ps.p == ' ' || *ps.p == '\t' || *ps.p == '\n' || *ps.p == '\r')
        ps.p++;
}

// Where a parsed value goes: a place of the caller's, or a record slot on
// the arena, which may move while strings and nested containers grow it.
// Values are stored once, when complete, straight into their slot.
struct Out {
    ZJsonValue* fixed;
    uint64_t offset;
};

inline ZJsonValue* Place(Parser& ps, Out out) {
    return out.fixed ? out.fixed : reinterpret_cast<ZJsonValue*>(ps.arena + out.offset);
}

inline void Store(Parser& ps, Out out, ZJsonValue::Payload payload, uint64_t size, int32_t kind) {
    ZJsonValue* v = Place(ps, out);
    v->payload = payload;
    v->size = size;
    v->kind = kind;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Integers of up to 15 digits are below 2^53 and so exact as doubles; the
// rest goes through the correctly rounded conversion.
constexpr int kExactIntegerDigits = 15;

double ConvertNumber(const char* start, const char* end) {
    double d;
    if (ZJsonFastNumber(start, end, &d)) return d;
    static const double_conversion::StringToDoubleConverter converter(
        double_conversion::StringToDoubleConverter::NO_FLAGS, 0.0, 0.0, nullptr, nullptr);
    int processed = 0;
    return converter.StringToDouble(start, int(end - start), &processed);
}

__attribute__((always_inline)) inline int ParseNumber(Parser& ps, Out out) {
    const char* start = ps.p;
    bool negative = *start == '-';
    const char* digits = start + negative;
    const char* s = digits;
    uint64_t integer = 0;
    if (*s == '0') {
        s++;
    } else if (*s >= '1' && *s <= '9') {
        while (IsDigit(*s))
            integer = integer * 10 + uint64_t(*s++ - '0');
    } else {
        return ZJsonValue::kErrValue;
    }
    bool plain = s - digits <= kExactIntegerDigits;
    if (*s == '.') {
        s++;
        if (!IsDigit(*s)) return ZJsonValue::kErrValue;
        while (IsDigit(*s))
            s++;
        plain = false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-') s++;
        if (!IsDigit(*s)) return ZJsonValue::kErrValue;
        while (IsDigit(*s))
            s++;
        plain = false;
    }
    double d;
    if (plain) {
        d = double(integer);
        if (negative) d = -d;
    } else {
        d = ConvertNumber(start, s);
        if (d == __builtin_inf() || d == -__builtin_inf()) return ZJsonValue::kErrOverflow;
    }
    ps.p = s;
    ZJsonValue::Payload payload;
    payload.number = d;
    Store(ps, out, payload, 0, ZJsonValue::kNumber);
    return ZJsonValue::kOk;
}

// Copies n bytes without a call for runs up to 64 bytes (keys, flags, ids,
// names, subjects): overlapping moves of whole words instead of a loop.
inline void CopyBytes(char* to, const char* from, uint64_t n) {
    if (n > 16) {
        if (n > 64) {
            memcpy(to, from, n);
            return;
        }
        char a[16], b[16];
        memcpy(a, from, 16);
        memcpy(b, from + n - 16, 16);
        if (n > 32) {
            char c[16], d[16];
            memcpy(c, from + 16, 16);
            memcpy(d, from + n - 32, 16);
            memcpy(to + 16, c, 16);
            memcpy(to + n - 32, d, 16);
        }
        memcpy(to, a, 16);
        memcpy(to + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + n - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else if (n) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Hexadecimal digit values by byte, -1 for every other byte: escapes mix
// letters and digits, which a lookup takes without guessing.
struct HexTable {
    int8_t value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; c++)
            value[c] = -1;
        for (int d = 0; d < 10; d++)
            value['0' + d] = int8_t(d);
        for (int d = 0; d < 6; d++)
            value['a' + d] = value['A' + d] = int8_t(10 + d);
    }
};
constexpr HexTable kHex;

// Reads the four hex digits after "\u"; -1 when they are not all there.
// Stops at the first bad byte, so it never reads past the text's NUL.
inline int32_t ReadHex4(const char* s) {
    int32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int32_t h = kHex.value[static_cast<uint8_t>(s[i])];
        if (h < 0) return -1;
        v = v << 4 | h;
    }
    return v;
}

// Writes the code point as UTF-8 at `to`; returns the byte count (1 to 4).
inline uint64_t PutUtf8(uint8_t* to, uint32_t cp) {
    if (cp < 0x80) {
        to[0] = uint8_t(cp);
        return 1;
    }
    if (cp < 0x800) {
        to[0] = uint8_t(0xC0 | cp >> 6);
        to[1] = uint8_t(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        to[0] = uint8_t(0xE0 | cp >> 12);
        to[1] = uint8_t(0x80 | (cp >> 6 & 0x3F));
        to[2] = uint8_t(0x80 | (cp & 0x3F));
        return 3;
    }
    to[0] = uint8_t(0xF0 | cp >> 18);
    to[1] = uint8_t(0x80 | (cp >> 12 & 0x3F));
    to[2] = uint8_t(0x80 | (cp >> 6 & 0x3F));
    to[3] = uint8_t(0x80 | (cp & 0x3F));
    return 4;
}

// At the backslash of "\u": reads one code point, pairing surrogates, and
// moves `s` past the escape (or the pair).
inline int ReadUnicodeEscape(const char*& s, uint32_t* cp) {
    int32_t hi = ReadHex4(s + 2);
    if (hi < 0) return ZJsonValue::kErrHex;
    s += 6;
    if (hi >= 0xDC00 && hi <= 0xDFFF) return ZJsonValue::kErrSurrogate;
    if (hi < 0xD800 || hi > 0xDBFF) {
        *cp = uint32_t(hi);
        return ZJsonValue::kOk;
    }
    if (s[0] != '\\' || s[1] != 'u') return ZJsonValue::kErrSurrogate;
    int32_t lo = ReadHex4(s + 2);
    if (lo < 0) return ZJsonValue::kErrHex;
    if (lo < 0xDC00 || lo > 0xDFFF) return ZJsonValue::kErrSurrogate;
    s += 6;
    *cp = 0x10000 + (uint32_t(hi - 0xD800) << 10) + uint32_t(lo - 0xDC00);
    return ZJsonValue::kOk;
}

int EscapeByte(char c, char* out) {
    switch (c) {
    case '"':
        *out = '"';
        return ZJsonValue::kOk;
    case '\\':
        *out = '\\';
        return ZJsonValue::kOk;
    case '/':
        *out = '/';
        return ZJsonValue::kOk;
    case 'b':
        *out = '\b';
        return ZJsonValue::kOk;
    case 'f':
        *out = '\f';
        return ZJsonValue::kOk;
    case 'n':
        *out = '\n';
        return ZJsonValue::kOk;
    case 'r':
        *out = '\r';
        return ZJsonValue::kOk;
    case 't':
        *out = '\t';
        return ZJsonValue::kOk;
    default:
        return ZJsonValue::kErrEscape;
    }
}

// Collects the unescaped bytes of a string on the arena and leaves the
// position after the closing quote. `run` is where the body starts and
// `stop` the first byte in it that ends a plain run. Each step reserves room
// for its run and the longest decoded escape (4 bytes) at once and writes
// in place.
int CollectString(Parser& ps, const char* run, const char* stop) {
    for (;;) {
        uint64_t n = uint64_t(stop - run);
        if (!Reserve(ps, n + 4)) return ZJsonValue::kErrMemory;
        uint8_t* to = ps.arena + ps.used;
        CopyBytes(reinterpret_cast<char*>(to), run, n);
        to += n;
        char c = *stop;
        if (c == '"') {
            ps.used = uint64_t(to - ps.arena);
            ps.p = stop + 1;
            return ZJsonValue::kOk;
        }
        if (c == '\0') return ZJsonValue::kErrUnterminated;
        if (c != '\\') return ZJsonValue::kErrControl;
        run = stop;
        if (stop[1] == 'u') {
            uint32_t cp = 0;
            int err = ReadUnicodeEscape(run, &cp);
            if (err) return err;
            to += PutUtf8(to, cp);
        } else {
            char decoded;
            if (EscapeByte(stop[1], &decoded) != ZJsonValue::kOk) return ZJsonValue::kErrEscape;
            *to++ = uint8_t(decoded);
            run += 2;
        }
        ps.used = uint64_t(to - ps.arena);
        stop = ZJsonScanPlain(run);
    }
}

// Moves the arena bytes from `mark` on into one NUL-terminated block.
char* TakeText(Parser& ps, uint64_t mark, uint64_t* length) {
    uint64_t n = ps.used - mark;
    ps.used = mark;
    auto* block = static_cast<char*>(Take(ps, n + 1));
    if (!block) return nullptr;
    CopyBytes(block, reinterpret_cast<const char*>(ps.arena + mark), n);
    block[n] = '\0';
    *length = n;
    return block;
}

// The rest of ReadText for strings with escapes (or errors): `stop` is the
// first byte that ends the plain run at the start.
int ReadEscapedText(Parser& ps, const char* stop, char** text, uint64_t* length);

// Reads the string at the opening quote into its own NUL-terminated block.
// Text without escapes (nearly all of it) is copied once, straight from the
// input; the rest is unescaped on the arena first.
__attribute__((always_inline)) inline int ReadText(Parser& ps, char** text, uint64_t* length) {
    const char* start = ps.p + 1;
    const char* end = ZJsonScanPlain(start);
    if (__builtin_expect(*end == '"', 1)) {
        uint64_t n = uint64_t(end - start);
        auto* block = static_cast<char*>(Take(ps, n + 1));
        if (!block) return ZJsonValue::kErrMemory;
        CopyBytes(block, start, n);
        block[n] = '\0';
        ps.p = end + 1;
        *text = block;
        *length = n;
        return ZJsonValue::kOk;
    }
    return ReadEscapedText(ps, end, text, length);
}

__attribute__((noinline)) int ReadEscapedText(Parser& ps, const char* stop, char** text,
                                              uint64_t* length) {
    uint64_t mark = ps.used;
    int err = CollectString(ps, ps.p + 1, stop);
    if (err) {
        ps.used = mark;
        return err;
    }
    *text = TakeText(ps, mark, length);
    return *text ? int(ZJsonValue::kOk) : int(ZJsonValue::kErrMemory);
}

int ParseValue(Parser& ps, Out out);

__attribute__((always_inline)) inline int ParseString(Parser& ps, Out out) {
    ZJsonValue::Payload payload;
    uint64_t n = 0;
    int err = ReadText(ps, &payload.string, &n);
    if (err) return err;
    Store(ps, out, payload, n, ZJsonValue::kString);
    return ZJsonValue::kOk;
}

// Frees the elements pushed since `mark` and drops them from the arena.
void DropItems(Parser& ps, uint64_t mark) {
    for (uint64_t off = mark; off < ps.used; off += sizeof(ZJsonValue))
        ZJsonValue::Free(reinterpret_cast<ZJsonValue*>(ps.arena + off));
    ps.used = mark;
}

void DropEntries(Parser& ps, uint64_t mark) {
    for (uint64_t off = mark; off < ps.used; off += sizeof(ZJsonEntry)) {
        auto* e = reinterpret_cast<ZJsonEntry*>(ps.arena + off);
        Give(ps, e->key, e->keyLength + 1);
        ZJsonValue::Free(&e->value);
    }
    ps.used = mark;
}

// Moves the records pushed since `mark` into one exact-size heap array.
void* TakeArray(Parser& ps, uint64_t mark) {
    uint64_t n = ps.used - mark;
    if (n == 0) return nullptr;
    void* block = Take(ps, n);
    if (!block) return nullptr;
    memcpy(block, ps.arena + mark, n);
    ps.used = mark;
    return block;
}

int EnterContainer(Parser& ps) {
    if (ps.depth >= ZJsonValue::kMaxDepth) return ZJsonValue::kErrValue;
    ps.depth++;
    ps.p++; // opening bracket
    return ZJsonValue::kOk;
}

// Claims the arena slot for the next record; the caller fills it or gives
// it back by resetting `used`.
inline bool Claim(Parser& ps, uint64_t size, uint64_t* at) {
    if (!Reserve(ps, size)) return false;
    *at = ps.used;
    ps.used += size;
    return true;
}

// A member or element value into its arena slot. Strings and numbers, most
// of every document, are read here without a call; the caller drops the
// slot on failure, so it need not be cleared.
__attribute__((always_inline)) inline int ParseChild(Parser& ps, Out out) {
    SkipSpace(ps);
    char c = *ps.p;
    if (c == '"') return ParseString(ps, out);
    if ((c >= '0' && c <= '9') || c == '-') return ParseNumber(ps, out);
    return ParseValue(ps, out);
}

int ParseItem(Parser& ps) {
    uint64_t at;
    if (!Claim(ps, sizeof(ZJsonValue), &at)) return ZJsonValue::kErrMemory;
    int err = ParseChild(ps, Out{nullptr, at});
    if (err) ps.used = at;
    return err;
}

int ParseArrayItems(Parser& ps) {
    SkipSpace(ps);
    if (*ps.p == ']') {
        ps.p++;
        return ZJsonValue::kOk;
    }
    for (;;) {
        int err = ParseItem(ps);
        if (err) return err;
        SkipSpace(ps);
        if (*ps.p == ']') {
            ps.p++;
            return ZJsonValue::kOk;
        }
        if (*ps.p != ',') return ZJsonValue::kErrArraySep;
        ps.p++;
    }
}

int ParseArray(Parser& ps, Out out) {
    int err = EnterContainer(ps);
    if (err) return err;
    uint64_t mark = ps.used;
    err = ParseArrayItems(ps);
    ps.depth--;
    uint64_t count = (ps.used - mark) / sizeof(ZJsonValue);
    ZJsonValue::Payload payload;
    payload.items = err ? nullptr : static_cast<ZJsonValue*>(TakeArray(ps, mark));
    if (!err && count && !payload.items) err = ZJsonValue::kErrMemory;
    if (err) {
        DropItems(ps, mark);
        return err;
    }
    Store(ps, out, payload, count, ZJsonValue::kArray);
    return ZJsonValue::kOk;
}

int ParseMember(Parser& ps) {
    SkipSpace(ps);
    if (*ps.p != '"') return ZJsonValue::kErrKeyQuote;
    char* key = nullptr;
    uint64_t keyLength = 0;
    int err = ReadText(ps, &key, &keyLength);
    if (err) return err;
    SkipSpace(ps);
    if (*ps.p != ':') {
        Give(ps, key, keyLength + 1);
        return ZJsonValue::kErrColon;
    }
    ps.p++;
    uint64_t at;
    if (!Claim(ps, sizeof(ZJsonEntry), &at)) {
        Give(ps, key, keyLength + 1);
        return ZJsonValue::kErrMemory;
    }
    err = ParseChild(ps, Out{nullptr, at + offsetof(ZJsonEntry, value)});
    if (err) {
        ps.used = at;
        Give(ps, key, keyLength + 1);
        return err;
    }
    auto* entry = reinterpret_cast<ZJsonEntry*>(ps.arena + at);
    entry->key = key;
    entry->keyLength = keyLength;
    return ZJsonValue::kOk;
}

int ParseObjectMembers(Parser& ps) {
    SkipSpace(ps);
    if (*ps.p == '}') {
        ps.p++;
        return ZJsonValue::kOk;
    }
    for (;;) {
        int err = ParseMember(ps);
        if (err) return err;
        SkipSpace(ps);
        if (*ps.p == '}') {
            ps.p++;
            return ZJsonValue::kOk;
        }
        if (*ps.p != ',') return ZJsonValue::kErrObjectSep;
        ps.p++;
    }
}

int ParseObject(Parser& ps, Out out) {
    int err = EnterContainer(ps);
    if (err) return err;
    uint64_t mark = ps.used;
    err = ParseObjectMembers(ps);
    ps.depth--;
    uint64_t count = (ps.used - mark) / sizeof(ZJsonEntry);
    ZJsonValue::Payload payload;
    payload.entries = err ? nullptr : static_cast<ZJsonEntry*>(TakeArray(ps, mark));
    if (!err && count && !payload.entries) err = ZJsonValue::kErrMemory;
    if (err) {
        DropEntries(ps, mark);
        return err;
    }
    Store(ps, out, payload, count, ZJsonValue::kObject);
    return ZJsonValue::kOk;
}

// Compares byte by byte, so a shorter text stops at its NUL.
int ParseLiteral(Parser& ps, const char* word, int32_t kind, Out out) {
    size_t n = 1;
    for (; word[n]; n++)
        if (ps.p[n] != word[n]) return ZJsonValue::kErrValue;
    ps.p += n;
    Store(ps, out, ZJsonValue::Payload{}, 0, kind);
    return ZJsonValue::kOk;
}

int ParseValue(Parser& ps, Out out) {
    SkipSpace(ps);
    int err;
    switch (*ps.p) {
    case '\0':
        err = ZJsonValue::kErrEnd;
        break;
    case '"':
        err = ParseString(ps, out);
        break;
    case '[':
        err = ParseArray(ps, out);
        break;
    case '{':
        err = ParseObject(ps, out);
        break;
    case 't':
        err = ParseLiteral(ps, "true", ZJsonValue::kTrue, out);
        break;
    case 'f':
        err = ParseLiteral(ps, "false", ZJsonValue::kFalse, out);
        break;
    case 'n':
        err = ParseLiteral(ps, "null", ZJsonValue::kNull, out);
        break;
    default:
        err = ParseNumber(ps, out);
        break;
    }
    if (err == ZJsonValue::kOk) return err;
    *Place(ps, out) = ZJsonValue{};
    return ps.failed ? int(ZJsonValue::kErrMemory) : err;
}

} // namespace

int ZJsonValue::Parse(ZJsonValue* out, const char* text) {
    if (out) *out = ZJsonValue{};
    if (!out || !text) return kErrValue;
    Parser ps;
    ps.p = text;
    ps.shelf = ZJsonCurrentShelf();
    int err = ParseValue(ps, Out{out, 0});
    if (err == kOk) {
        SkipSpace(ps);
        if (*ps.p != '\0') {
            Free(out);
            err = kErrTrailing;
        }
    }
    if (ps.arena != ps.stack) ZFree(ps.arena);
    return err;
}
