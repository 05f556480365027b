// Escaping for the envelopes the native side writes, and the UTF-8 repair
// every script needs before the engine takes it. Answers can be megabytes
// of mostly plain text, so the escaper skips 16-byte blocks that need no
// escape and sizes its output once.
#include <emmintrin.h>

#include <cstring>

#include "ZUtf.h"
#include "ZWebView.h"

namespace {

// Bytes a JSON string must escape: controls, '"' and '\'.
inline bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// Bit i set when block byte i needs an escape.
inline uint32_t EscapeMask(const char* block) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    // Signed compare: bytes 0x80-0xFF are negative, so bias them out of the
    // control range first.
    const __m128i unsignedV = _mm_xor_si128(v, _mm_set1_epi8(char(0x80)));
    const __m128i control = _mm_cmplt_epi8(unsignedV, _mm_set1_epi8(char(0x80 + 0x20)));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return uint32_t(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, slash))));
}

inline int32_t EscapedSize(unsigned char c) {
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t') return 2;
    return 6;
}

// The escaped length of text[0, length).
int64_t EscapedLength(const char* text, int32_t length) {
    int64_t total = length;
    int32_t i = 0;
    for (; i + 16 <= length; i += 16) {
        for (uint32_t mask = EscapeMask(text + i); mask != 0; mask &= mask - 1)
            total += EscapedSize((unsigned char)text[i + __builtin_ctz(mask)]) - 1;
    }
    for (; i < length; ++i) {
        if (NeedsEscape((unsigned char)text[i])) total += EscapedSize((unsigned char)text[i]) - 1;
    }
    return total;
}

char* WriteEscape(char* out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    *out++ = '\\';
    switch (c) {
    case '"':
    case '\\':
        *out++ = char(c);
        return out;
    case '\n':
        *out++ = 'n';
        return out;
    case '\r':
        *out++ = 'r';
        return out;
    case '\t':
        *out++ = 't';
        return out;
    default:
        break;
    }
    const char unit[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    memcpy(out, unit, 5);
    return out + 5;
}

// Writes the escaped text; returns the end of what it wrote.
char* WriteEscaped(char* out, const char* text, int32_t length) {
    int32_t run = 0; // start of the bytes not yet copied
    int32_t i = 0;
    for (; i + 16 <= length; i += 16) {
        for (uint32_t mask = EscapeMask(text + i); mask != 0; mask &= mask - 1) {
            int32_t at = i + __builtin_ctz(mask);
            memcpy(out, text + run, size_t(at - run));
            out = WriteEscape(out + (at - run), (unsigned char)text[at]);
            run = at + 1;
        }
    }
    for (; i < length; ++i) {
        if (!NeedsEscape((unsigned char)text[i])) continue;
        memcpy(out, text + run, size_t(i - run));
        out = WriteEscape(out + (i - run), (unsigned char)text[i]);
        run = i + 1;
    }
    memcpy(out, text + run, size_t(length - run));
    return out + (length - run);
}

} // namespace

void ZWebView::AppendJsonEscaped(ZString& out, const char* text) {
    if (text == nullptr || text[0] == 0) return;
    AppendJsonEscapedData(out, text, ZString::StrLen(text));
}

void ZWebView::AppendJsonEscapedData(ZString& out, const char* text, int32_t length,
                                     int32_t roomAfter) {
    if (text == nullptr || length <= 0) return;
    const int32_t start = out.Length();
    const int64_t total = start + EscapedLength(text, length);
    if (total + roomAfter > ZStringMaxLength) return;
    out.Reserve(int32_t(total + roomAfter));
    char* buffer = out.WritableBuffer(int32_t(total));
    if (buffer == nullptr) return;
    char* end = WriteEscaped(buffer + start, text, length);
    *end = 0;
    out.CommitLength(int32_t(end - buffer));
}

void ZWebView::MakeValidUtf8(ZString& text) {
    int32_t length = text.Length();
    if (ZUtf::IsValidUtf8(text.CStr(), length) && ZString::StrLen(text.CStr()) == length) return;
    ZString repaired;
    repaired.Reserve(length + 16);
    const char* bytes = text.CStr();
    for (int32_t i = 0; i < length;) {
        uint32_t cp = 0;
        int32_t n = ZUtf::DecodeReplacing(bytes + i, length - i, &cp);
        if (cp == 0) {
            repaired.AppendRaw(3, "\xEF\xBF\xBD"); // a NUL would end the script early
        } else if (cp == ZUtf::kReplacement) {
            AppendUtf8(repaired, cp);
        } else {
            repaired.AppendRaw(n, bytes + i);
        }
        i += n;
    }
    text.Swap(repaired);
}
