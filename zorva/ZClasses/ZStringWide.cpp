// UTF-8 <-> UTF-16 for ZString::ToWide and ZWString::ToUtf8. Each ill-formed
// UTF-8 subpart and each unpaired surrogate becomes one U+FFFD. Both run
// twice: once to count, once to write into an exactly sized block.
#include "ZString.h"
#include "ZWString.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point at s[*i]; advances *i past it (or past the
// ill-formed subpart, which yields U+FFFD).
uint32_t DecodeUtf8(const unsigned char* s, int32_t n, int32_t* i) {
    // Needs *i < n on entry. The lead byte is consumed in every case, so the caller's loop always
    // advances.
    unsigned char b = s[(*i)++];
    if (b < 0x80) return b;
    int32_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF)
        need = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        need = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        need = 3, cp = b & 0x07;
    else
        return kReplacement;
    // The raised lower limits for E0 and F0 rule out overlong forms: E0 80 80 would otherwise
    // decode to 0.
    if (b == 0xE0)
        lo = 0xA0;
    else if (b == 0xED)
        hi = 0x9F; // no surrogates
    else if (b == 0xF0)
        lo = 0x90;
    else if (b == 0xF4)
        hi = 0x8F; // nothing above U+10FFFF
    // The narrowed range holds for the second byte only; the loop step resets it to 80..BF.
    for (int32_t k = 0; k < need; k++, lo = 0x80, hi = 0xBF) {
        // The offending byte is not consumed, so it starts the next sequence: E2 82 41 gives
        // U+FFFD, then 'A'.
        if (*i >= n || s[*i] < lo || s[*i] > hi) return kReplacement;
        cp = (cp << 6) | (s[(*i)++] & 0x3F);
    }
    return cp;
}

// Returns the UTF-16 length; writes when out is non-null.
int64_t Utf8ToUtf16(const unsigned char* s, int32_t n, char16_t* out) {
    int64_t count = 0;
    for (int32_t i = 0; i < n;) {
        uint32_t cp = DecodeUtf8(s, n, &i);
        if (cp >= 0x10000) {
            if (out) {
                // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00. The low half can use
                // cp itself because the low ten bits of 0x10000 are clear.
                out[count] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
                out[count + 1] = char16_t(0xDC00 + (cp & 0x3FF));
            }
            count += 2;
        } else {
            if (out) out[count] = char16_t(cp);
            count++;
        }
    }
    return count;
}

// Writes one to four bytes, so out needs room for them; U+20AC becomes E2 82 AC. Surrogates are
// not checked here, as Utf16ToUtf8 replaces them first.
int32_t EncodeUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

int64_t Utf16ToUtf8(const char16_t* s, int32_t n, char* out) {
    // 64 bits wide because one unit can take three bytes, which may carry the total past the
    // int32_t range.
    int64_t count = 0;
    char scratch[4];
    for (int32_t i = 0; i < n; i++) {
        uint32_t cp = s[i];
        // A high surrogate in the last position fails the i + 1 < n test and is replaced in the
        // next branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        count += EncodeUtf8(cp, out ? out + count : scratch);
    }
    return count;
}

} // namespace

void ZString::ToWide(ZWString& out) const {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_text);
    int64_t units = Utf8ToUtf16(s, Length(), nullptr);
    ZWString result;
    // The limit is tested before the cast to int32_t. With no units, or too many, result keeps its
    // default state and out ends up empty.
    if (units > 0 && units <= ZWStringMaxLength && result.Alloc(int32_t(units)))
        Utf8ToUtf16(s, Length(), result.WritableBuffer(int32_t(units)));
    out.Swap(result);
}

void ZWString::ToUtf8(ZString& out) const {
    // Both passes must see the same text and length, as the second one writes without a bound.
    int64_t bytes = Utf16ToUtf8(m_text, Length(), nullptr);
    ZString result;
    if (bytes > 0 && bytes <= ZStringMaxLength && result.Alloc(int32_t(bytes)))
        Utf16ToUtf8(m_text, Length(), result.WritableBuffer(int32_t(bytes)));
    out.Swap(result);
}
