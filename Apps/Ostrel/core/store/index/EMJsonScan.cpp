/*
 * Scans JSON text in place without building a tree. Each scan starts at the cursor and moves it
 * past what it accepts; false means malformed text or, when skipping, nesting that is too deep.
 * EMJsonScanString checks every escape and hands out the raw body between the quotes, and
 * EMJsonUnescape and EMJsonEscapesAreMinimal rely on that check, so they must only be given a body
 * that passed it. EMJsonSkipValue walks nested values with a stack of bits instead of recursion.
 */
#include "EMJsonScan.h"

#include <cstring>
#include <double-conversion/double-conversion.h>
#include <emmintrin.h>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at p (at least four bytes before end), or -1.
int32_t Hex4(const char* p, const char* end) {
    if (end - p < 4) return -1;
    int32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int h = HexValue(p[i]);
        if (h < 0) return -1;
        v = v << 4 | h;
    }
    return v;
}

// At the "u" of a "\u" escape: checks it (pairing surrogates) and returns
// the code point, moving past it; -1 when malformed.
int32_t UnicodeEscape(const char*& p, const char* end) {
    int32_t hi = Hex4(p + 1, end);
    // Bad hex, or a low surrogate with no high one before it.
    if (hi < 0 || (hi >= 0xDC00 && hi <= 0xDFFF)) return -1;
    p += 5;
    if (hi < 0xD800 || hi > 0xDBFF) return hi;
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return -1;
    int32_t lo = Hex4(p + 2, end);
    // Also catches the -1 that Hex4 returns for bad digits.
    if (lo < 0xDC00 || lo > 0xDFFF) return -1;
    p += 6;
    return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
}

bool SimpleEscape(char c, char* out) {
    static const char kFrom[] = "\"\\/bfnrt";
    static const char kTo[] = "\"\\/\b\f\n\r\t";
    // strchr also finds the terminator, so without the test a zero byte would pass as an escape.
    const char* at = c ? strchr(kFrom, c) : nullptr;
    if (!at) return false;
    *out = kTo[at - kFrom];
    return true;
}

// Writes one to four bytes and returns how many: 0x20AC becomes E2 82 AC.
int PutUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | cp >> 6);
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | cp >> 12);
        out[1] = char(0x80 | (cp >> 6 & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | cp >> 18);
    out[1] = char(0x80 | (cp >> 12 & 0x3F));
    out[2] = char(0x80 | (cp >> 6 & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// The first byte at or after p that is a quote, a backslash or below 0x20
// (end when none): sixteen bytes at a time, then eight, then one by one.
const char* PlainRun(const char* p, const char* end) {
    const __m128i quote16 = _mm_set1_epi8('"'), slash16 = _mm_set1_epi8('\\');
    const __m128i flip = _mm_set1_epi8(char(0x80)), control = _mm_set1_epi8(char(0x80 + 0x20));
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // SSE2 compares bytes as signed, so flipping the top bit keeps the unsigned order: 0x1F
        // becomes -97, below the limit of -96, while 0x20 becomes -96 and 0xC3 becomes 67.
        __m128i low = _mm_cmplt_epi8(_mm_xor_si128(v, flip), control); // unsigned v < 0x20
        __m128i hit =
            _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, quote16), _mm_cmpeq_epi8(v, slash16)));
        uint32_t found = uint32_t(_mm_movemask_epi8(hit));
        if (found) return p + __builtin_ctz(found);
        p += 16;
    }
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        // The XOR turns a matching byte into zero, and taking one from it below sets its high bit;
        // ~w drops bytes from 0x80 up, which can never match.
        uint64_t quote = w ^ (kOnes * '"');
        uint64_t slash = w ^ (kOnes * '\\');
        // The lowest flagged byte is always a real match (no borrow reaches it).
        uint64_t found = ((w - kOnes * 0x20) | (quote - kOnes) | (slash - kOnes)) & ~w & kHigh;
        // Flags sit on the top bit of a byte: bit 23 gives 23 >> 3 = byte 2.
        if (found) return p + (__builtin_ctzll(found) >> 3);
        p += 8;
    }
    while (p < end && uint8_t(*p) >= 0x20 && *p != '"' && *p != '\\')
        p++;
    return p;
}

bool Literal(EMJsonCursor& c, const char* word, int32_t n) {
    // What follows the word is not looked at: for "truex" the caller fails on the x, where it
    // needs a comma or a closing bracket.
    if (c.end - c.p < n || memcmp(c.p, word, size_t(n)) != 0) return false;
    c.p += n;
    return true;
}

// A scalar value (string, number, literal) at c.p.
bool SkipScalar(EMJsonCursor& c) {
    switch (*c.p) {
    case '"': {
        const char* body;
        int32_t length;
        bool escaped;
        return EMJsonScanString(c, &body, &length, &escaped);
    }
    case 't':
        return Literal(c, "true", 4);
    case 'f':
        return Literal(c, "false", 5);
    case 'n':
        return Literal(c, "null", 4);
    default: {
        int64_t value;
        bool inRange;
        return EMJsonScanNumber(c, &value, &inRange);
    }
    }
}

// An object key and its colon, at the key's quote (after blanks).
bool Key(EMJsonCursor& c) {
    const char* body;
    int32_t length;
    bool escaped;
    if (c.p == c.end || *c.p != '"' || !EMJsonScanString(c, &body, &length, &escaped)) return false;
    EMJsonSkipSpace(c);
    if (c.p == c.end || *c.p != ':') return false;
    c.p++;
    return true;
}

// The open containers of EMJsonSkipValue, one bit each (1: object).
struct ContainerStack {
    uint64_t bits[kEMJsonMaxDepth / 64] = {};
    int32_t size = 0;

    void Push(bool object) {
        uint64_t bit = 1ull << (size % 64);
        // Closing a container only lowers size, so an old bit may remain here and must be cleared
        // for an array.
        bits[size / 64] = object ? bits[size / 64] | bit : bits[size / 64] & ~bit;
        size++;
    }
    bool TopIsObject() const { return bits[(size - 1) / 64] >> ((size - 1) % 64) & 1; }
};

} // namespace

bool EMJsonScanString(EMJsonCursor& c, const char** body, int32_t* length, bool* escaped) {
    const char* p = c.p + 1;
    *escaped = false;
    for (;;) {
        p = PlainRun(p, c.end);
        // No closing quote, or a raw control byte, which JSON allows only as an escape. The cursor
        // has not moved yet.
        if (p == c.end || uint8_t(*p) < 0x20) return false;
        if (*p == '"') break;
        *escaped = true;
        if (c.end - p < 2) return false;
        char decoded;
        if (p[1] == 'u') {
            p++;
            if (UnicodeEscape(p, c.end) < 0) return false;
        } else if (SimpleEscape(p[1], &decoded)) {
            p += 2;
        } else {
            return false;
        }
    }
    *body = c.p + 1;
    *length = int32_t(p - *body);
    c.p = p + 1;
    return true;
}

int32_t EMJsonUnescape(const char* body, int32_t length, char* out) {
    const char* p = body;
    const char* end = body + length;
    char* w = out;
    while (p < end) {
        if (*p != '\\') {
            *w++ = *p++;
        } else if (p[1] == 'u') {
            p++;
            w += PutUtf8(uint32_t(UnicodeEscape(p, end)), w);
        } else {
            SimpleEscape(p[1], w++);
            p += 2;
        }
    }
    return int32_t(w - out);
}

bool EMJsonScanNumber(EMJsonCursor& c, int64_t* value, bool* inRange, bool* plain) {
    const char* s = c.p;
    const char* e = c.end;
    bool negative = s < e && *s == '-';
    if (negative) s++;
    const char* digits = s;
    // A leading zero stands alone: in "012" the scan ends after the 0, and the caller then fails
    // on the 1.
    if (s < e && *s == '0') {
        s++;
    } else if (s < e && *s >= '1' && *s <= '9') {
        while (s < e && IsDigit(*s))
            s++;
    } else {
        return false;
    }
    bool integral = true;
    int32_t digitCount = int32_t(s - digits);
    if (s < e && *s == '.') {
        integral = false;
        if (++s == e || !IsDigit(*s)) return false;
        while (s < e && IsDigit(*s))
            s++;
    }
    if (s < e && (*s == 'e' || *s == 'E')) {
        integral = false;
        if (++s < e && (*s == '+' || *s == '-')) s++;
        if (s == e || !IsDigit(*s)) return false;
        while (s < e && IsDigit(*s))
            s++;
    }
    if (plain) *plain = false;
    uint64_t magnitude = 0;
    for (const char* d = digits; integral && digitCount <= 19 && d < s; d++)
        magnitude = magnitude * 10 + uint64_t(*d - '0'); // 19 digits cannot wrap
    // The negative side reaches one further, so -9223372036854775808 is still exact.
    uint64_t limit = negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    if (integral && digitCount <= 19 && magnitude <= limit) { // exact
        *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
        *inRange = true;
        // "-0" is stored as 0 and would be written back as "0", so it is not plain.
        if (plain) *plain = !(negative && magnitude == 0);
    } else {
        static const double_conversion::StringToDoubleConverter converter(
            double_conversion::StringToDoubleConverter::NO_FLAGS, 0.0, 0.0, nullptr, nullptr);
        int processed = 0;
        // Fractions, exponents and integers too large for the exact path: 1e3 gives 1000 and 2.9
        // is cut to 2, while a 20-digit 12345678901234567890 is accepted with inRange false and
        // value 0. The upper bound excludes 2^63, which a double can hold but an int64_t cannot.
        double d = converter.StringToDouble(c.p, int(s - c.p), &processed);
        // A number beyond the range of a double, such as 1e999, counts as malformed, not merely
        // out of range.
        if (d == __builtin_inf() || d == -__builtin_inf()) return false;
        *inRange = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
        *value = *inRange ? int64_t(d) : 0;
    }
    c.p = s;
    return true;
}

bool EMJsonEscapesAreMinimal(const char* body, int32_t length) {
    static const char kHex[] = "0123456789abcdef";
    const char* end = body + length;
    for (const char* p = body; p < end; p++) {
        if (*p != '\\') continue;
        char e = p[1];
        if (e == '"' || e == '\\' || e == 'n' || e == 'r' || e == 't') {
            p++;
            continue;
        }
        if (e != 'u' || end - p < 6 || p[2] != '0' || p[3] != '0' || (p[4] != '0' && p[4] != '1'))
            return false;
        int32_t byte = (p[4] - '0') * 16 + HexValue(p[5]);
        if (p[5] != kHex[byte & 15] || byte == '\t' || byte == '\n' || byte == '\r') return false;
        p += 5;
    }
    return true;
}

// depth is the number of containers already open around the value; the index reader passes 1 for
// the line's own object. On success the cursor stands right after the value, with blanks behind it
// not skipped.
bool EMJsonSkipValue(EMJsonCursor& c, int32_t depth) {
    ContainerStack open;
    for (;;) {
        // A value starts here.
        EMJsonSkipSpace(c);
        if (c.p == c.end) return false;
        if (*c.p == '[' || *c.p == '{') {
            bool object = *c.p == '{';
            if (depth + open.size >= kEMJsonMaxDepth) return false;
            open.Push(object);
            c.p++;
            EMJsonSkipSpace(c);
            if (c.p < c.end && *c.p == (object ? '}' : ']')) {
                c.p++;
                open.size--;
            } else {
                // An object's first key is read here, so the next round always starts at a value.
                if (object && !Key(c)) return false;
                continue;
            }
        } else if (!SkipScalar(c)) {
            return false;
        }
        // After a value: close what ends here, or go on to the next member.
        for (;;) {
            if (open.size == 0) return true;
            EMJsonSkipSpace(c);
            if (c.p == c.end) return false;
            bool object = open.TopIsObject();
            if (*c.p == (object ? '}' : ']')) {
                c.p++;
                open.size--;
                continue;
            }
            if (*c.p != ',') return false;
            c.p++;
            if (object) {
                EMJsonSkipSpace(c);
                // A key must follow the comma, which refuses "{"a":1,}"; for an array, "[1,]"
                // fails in the next round, as "]" starts no value.
                if (!Key(c)) return false;
            }
            break;
        }
    }
}
