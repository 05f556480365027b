// The bridge's small JSON field reader: four scans of an envelope instead
// of a document tree.
#include "ZUtf.h"
#include "ZWebView.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// NUL does not count as space, so the scan stops at the terminator at the latest.
int32_t SkipSpace(const char* text, int32_t at) {
    while (IsSpace(text[at]))
        ++at;
    return at;
}

// Index of the closing quote of the string whose opening quote is at
// `open`, or of the terminating NUL when it never closes.
int32_t StringEnd(const char* text, int32_t open) {
    int32_t i = open + 1;
    while (text[i] != 0 && text[i] != '"') {
        // A backslash takes the next byte with it, so an escaped quote does not close the string.
        // One right before the NUL takes nothing, which keeps i from passing the terminator.
        if (text[i] == '\\' && text[i + 1] != 0) ++i;
        ++i;
    }
    return i;
}

// Compares raw bytes between the quotes, so a name written with escapes in the text does not match
// its decoded form.
bool KeyEquals(const char* text, int32_t from, int32_t to, const char* key) {
    int32_t n = to - from;
    for (int32_t k = 0; k < n; ++k) {
        if (key[k] == 0 || key[k] != text[from + k]) return false;
    }
    // Both must end together: after "id" in the text, the key "idx" still has an "x" left and
    // fails here.
    return key[n] == 0;
}

// Position of the value of the key, or -1.
int32_t ValueAt(const char* text, const char* key) {
    if (text == nullptr || key == nullptr) return -1;
    int32_t at = ZWebView::FindTopLevelKey(text, key);
    // The position may be that of the terminator when nothing follows the colon, so callers test
    // the byte they find.
    return at < 0 ? -1 : SkipSpace(text, at);
}

// A \uXXXX escape at text[i] (the backslash): its unit, else -1.
int32_t EscapedUnit(const char* text, int32_t i) {
    return text[i] == '\\' && text[i + 1] == 'u' ? ZWebView::ParseHex4(text + i + 2) : -1;
}

} // namespace

// Walks the outer object once and returns the index just after the colon of the first matching
// key, so the first of two duplicates wins. It is no validator: numbers and literals are passed
// over byte by byte.
int32_t ZWebView::FindTopLevelKey(const char* text, const char* key) {
    if (text == nullptr || key == nullptr) return -1;
    int32_t i = SkipSpace(text, 0);
    if (text[i] != '{') return -1;
    int32_t depth = 1;
    // True only after the opening brace or a comma at depth 1. In {"a":"id","id":7} the first "id"
    // comes after a colon and is skipped as a value; the second comes after the comma and matches.
    bool expectKey = true;
    for (++i; text[i] != 0; ++i) {
        char c = text[i];
        if (IsSpace(c)) continue;
        if (c == '"') {
            int32_t end = StringEnd(text, i);
            if (depth == 1 && expectKey && text[end] == '"' && KeyEquals(text, i + 1, end, key)) {
                int32_t colon = SkipSpace(text, end + 1);
                if (text[colon] == ':') return colon + 1;
            }
            expectKey = false;
            if (text[end] == 0) return -1;
            // Lands on the closing quote and the loop steps past it, so braces and commas inside
            // strings are never counted.
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = false;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return -1;
            expectKey = false;
        } else {
            expectKey = c == ',' && depth == 1;
        }
    }
    return -1;
}

// Reads the leading digits and stops at the first other byte, so 12.5 gives 12. A quoted number, a
// missing key or a value out of range gives the fallback.
int64_t ZWebView::JsonInt(const char* text, const char* key, int64_t fallback) {
    int32_t at = ValueAt(text, key);
    if (at < 0) return fallback;
    bool negative = text[at] == '-';
    if (negative) ++at;
    if (text[at] < '0' || text[at] > '9') return fallback;
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    for (; text[at] >= '0' && text[at] <= '9'; ++at) {
        uint64_t digit = uint64_t(text[at] - '0');
        // Tested before multiplying, so the sum cannot pass the limit. For a positive value at
        // 922337203685477580, a next digit 7 still passes, while 8 lowers the right side to
        // 922337203685477579 and gives the fallback.
        if (magnitude > (limit - digit) / 10) return fallback;
        magnitude = magnitude * 10 + digit;
    }
    // Negated while unsigned, since the magnitude of the lowest int64_t has no positive signed
    // form.
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// Stops at the first byte that is no hex digit, the NUL included, so a short text is not read past
// its end. "00e9" gives 14 * 16 + 9 = 233.
int32_t ZWebView::ParseHex4(const char* digits) {
    if (digits == nullptr) return -1;
    int32_t value = 0;
    for (int32_t k = 0; k < 4; ++k) {
        char c = digits[k];
        int32_t v = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (v < 0) return -1;
        value = value * 16 + v;
    }
    return value;
}

void ZWebView::AppendUtf8(ZString& out, uint32_t codePoint) {
    char bytes[4];
    int32_t n = ZUtf::EncodeCodePoint(codePoint, bytes);
    // A count of 0 means that the code point was refused.
    if (n == 0) n = ZUtf::EncodeCodePoint(ZUtf::kReplacement, bytes);
    out.AppendRaw(n, bytes);
}

namespace {

// One escape at text[i] (the backslash, not the last byte); returns the
// index after it.
int32_t DecodeEscape(ZString& out, const char* text, int32_t i) {
    char c = text[i + 1];
    static const char kFrom[] = "bfnrt";
    // Paired with kFrom by index, so both must keep the same order.
    static const char kTo[] = "\b\f\n\r\t";
    for (int32_t k = 0; k < 5; ++k) {
        if (c == kFrom[k]) {
            out.AppendChar(kTo[k]);
            return i + 2;
        }
    }
    // Quotes, slashes, backslashes and unknown letters stand for themselves.
    if (c != 'u') {
        out.AppendChar(c);
        return i + 2;
    }
    int32_t unit = ZWebView::ParseHex4(text + i + 2);
    if (unit < 0) {
        out.AppendChar('u');
        return i + 2;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Four digits were read, so i + 6 is at worst the terminator. D83D followed by DE00 gives
        // 0x10000 + 0xF400 + 0x200 = U+1F600, and both six-byte escapes are consumed. Without a
        // low half, what follows is left for the next round.
        int32_t low = EscapedUnit(text, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ZWebView::AppendUtf8(out, 0x10000u + (uint32_t(unit - 0xD800) << 10) +
                                          uint32_t(low - 0xDC00));
            return i + 12;
        }
    }
    // A lone surrogate becomes U+FFFD (AppendUtf8 refuses surrogates).
    ZWebView::AppendUtf8(out, uint32_t(unit));
    return i + 6;
}

} // namespace

void ZWebView::JsonString(ZString& out, const char* text, const char* key) {
    // Cleared first, so a missing key or a value that is no string leaves an empty result.
    out.Clear();
    int32_t at = ValueAt(text, key);
    if (at < 0 || text[at] != '"') return;
    int32_t i = at + 1;
    while (text[i] != 0 && text[i] != '"') {
        if (text[i] == '\\' && text[i + 1] != 0) {
            i = DecodeEscape(out, text, i);
            continue;
        }
        int32_t run = i;
        while (text[i] != 0 && text[i] != '"' && text[i] != '\\')
            ++i;
        // Without this step a run starting at that backslash would have length 0 and the outer
        // loop would never advance.
        if (text[i] == '\\' && text[i + 1] == 0) ++i; // a final backslash stays
        out.AppendRaw(i - run, text + run);
    }
}

// Copies the value byte for byte, from its opening brace to the matching one. Strings are skipped
// whole, so a brace inside one does not end it. A missing key, another kind of value or an
// unclosed object gives "{}".
void ZWebView::JsonRawObject(ZString& out, const char* text, const char* key) {
    int32_t at = ValueAt(text, key);
    if (at >= 0 && text[at] == '{') {
        int32_t depth = 0;
        for (int32_t i = at; text[i] != 0; ++i) {
            if (text[i] == '"') {
                i = StringEnd(text, i);
                if (text[i] == 0) break;
            } else if (text[i] == '{') {
                ++depth;
            } else if (text[i] == '}' && --depth == 0) {
                out = ZString::FromData(text + at, i - at + 1);
                return;
            }
        }
    }
    out = ZString::FromCString("{}");
}
