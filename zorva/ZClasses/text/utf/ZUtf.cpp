// Code point decoding, encoding and validation.
#include "ZUtf.h"

#include <cstring>
#include <emmintrin.h>

namespace {

// Second bytes are checked against lo and hi; later bytes of a sequence only have to pass IsCont.
struct LeadRule {
    uint8_t length; // 0: never starts a sequence
    uint8_t lo, hi; // allowed second byte
};

// The narrowed ranges keep out what plain bit patterns would let in: E0 80 would be an overlong
// form, ED A0 would begin a surrogate, and F4 90 would pass 10FFFF. ED must be tested before the
// E1-EF line, which would otherwise accept it with the full range.
LeadRule RuleFor(uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

inline bool IsCont(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Does no checking: n must be 1 to 4 and the bytes already verified. E2 82 AC with n = 3 goes 0x2,
// 0x82, 0x20AC.
uint32_t Assemble(const uint8_t* s, int32_t n) {
    static const uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t cp = s[0] & kLeadMask[n];
    for (int32_t i = 1; i < n; i++)
        cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

} // namespace

namespace ZUtf {

int32_t SequenceLength(const char* bytes, int32_t len) {
    if (!bytes || len <= 0) return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes);
    LeadRule r = RuleFor(s[0]);
    // The length test comes before s[1] is read, so a sequence cut short by len is never read past
    // its end.
    if (r.length == 0 || r.length > len) return 0;
    if (r.length == 1) return 1;
    if (s[1] < r.lo || s[1] > r.hi) return 0;
    for (int32_t i = 2; i < r.length; i++)
        if (!IsCont(s[i])) return 0;
    return r.length;
}

int32_t DecodeStrict(const char* bytes, int32_t len, uint32_t* cp) {
    int32_t n = SequenceLength(bytes, len);
    // On failure *cp keeps its old value, so callers must look at the result first.
    if (n > 0) *cp = Assemble(reinterpret_cast<const uint8_t*>(bytes), n);
    return n;
}

int32_t BidiControlLength(const char* bytes, int32_t len) {
    uint32_t cp = 0;
    // The direction controls all take two or three bytes, so ASCII and stray continuation bytes
    // are turned away without decoding.
    int32_t n = len > 1 && uint8_t(bytes[0]) >= 0xC0 ? DecodeStrict(bytes, len, &cp) : 0;
    return n > 0 && IsBidiControl(cp) ? n : 0;
}

int32_t DecodeReplacing(const char* bytes, int32_t len, uint32_t* cp) {
    if (!bytes || len <= 0) {
        *cp = 0;
        return 0;
    }
    int32_t n = SequenceLength(bytes, len);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes);
    if (n > 0) {
        *cp = Assemble(s, n);
        return n;
    }
    *cp = kReplacement;
    LeadRule r = RuleFor(s[0]);
    // A second byte that does not fit is left for the next call, since it may start a character:
    // E2 41 gives U+FFFD, then 'A'.
    if (r.length < 2 || len < 2 || s[1] < r.lo || s[1] > r.hi) return 1;
    // Maximal subpart: the lead and the continuation bytes that follow it.
    int32_t used = 2;
    // F0 9F 98 41 consumes three bytes as one U+FFFD, and E2 82 at the end of the input consumes
    // two.
    while (used < r.length && used < len && IsCont(s[used]))
        used++;
    return used;
}

// Works by pattern first and value second, without RuleFor. A bad sequence costs one byte here, so
// a cut-off E2 82 yields two U+FFFD where DecodeReplacing yields one.
int32_t DecodeCodePoint(const char* text, int32_t len, uint32_t* cp) {
    *cp = 0;
    if (!text || len <= 0) return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    uint8_t b = s[0];
    *cp = b;
    if (b < 0x80) return 1;
    // C0, C1 and F5-F7 get a length here and fall only to the value checks below.
    int32_t n = b >= 0xC0 && b <= 0xDF   ? 2
                : b >= 0xE0 && b <= 0xEF ? 3
                : b >= 0xF0 && b <= 0xF7 ? 4
                                         : 0;
    bool ok = n > 0 && n <= len;
    for (int32_t i = 1; ok && i < n; i++)
        ok = IsCont(s[i]);
    if (ok) {
        uint32_t v = Assemble(s, n);
        // Overlong forms fail by value: C1 81 assembles to 0x41, which is below 0x80.
        if (n == 2) ok = v >= 0x80;
        if (n == 3) ok = v >= 0x800 && (v < 0xD800 || v > 0xDFFF);
        if (n == 4) ok = v >= 0x10000 && v <= 0x10FFFF;
        if (ok) {
            *cp = v;
            return n;
        }
    }
    *cp = kReplacement;
    return 1;
}

int32_t EncodeCodePoint(uint32_t cp, char out[4]) {
    if (!out) return 0;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // Must precede the three-byte branch, whose test would let surrogates through.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out[0] = 0;
        return 0;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The result counts from start and may be 0 even when ASCII follows, because fewer than 8 bytes,
// or a block that would cross a page, are not examined.
int32_t AsciiRunLength(const char* text, int32_t start, int32_t end) {
    const char* p = text + start;
    int32_t avail = end - start;
    int32_t n = 0;
    const __m128i zero = _mm_setzero_si128();
    // Page offset 4080 is the last where 16 bytes still fit (4080 + 16 = 4096). A load therefore
    // stays on the page of its first byte, even if a NUL ends the text before end.
    while (avail - n >= 16 && (reinterpret_cast<uintptr_t>(p + n) & 4095) <= 4080) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
        // The first mask has a bit for each non-ASCII byte, the second for each NUL; either one
        // ends the block loop.
        if (_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) break;
        n += 16;
    }
    const uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
    while (avail - n >= 8 && (reinterpret_cast<uintptr_t>(p + n) & 4095) <= 4088) {
        uint64_t v;
        std::memcpy(&v, p + n, 8);
        // The subtraction term is nonzero exactly when some byte of v is zero, so this is the same
        // test as above on eight bytes.
        if ((v & kHigh) | ((v - kOnes) & ~v & kHigh)) break;
        n += 8;
    }
    return n;
}

bool IsValidUtf8(const char* text, int32_t len) {
    if (len <= 0) return true;
    if (!text) return false;
    int32_t i = 0;
    while (i < len) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == 0) return true;
        if (b < 0x80) {
            i++;
            // The byte at i was checked already. A run of 0 is fine: the outer loop then goes on
            // one byte at a time.
            i += AsciiRunLength(text, i, len);
            continue;
        }
        // Two- and three-byte sequences whose second byte may be any
        // continuation (most non-ASCII text) are checked inline.
        const uint8_t* s = reinterpret_cast<const uint8_t*>(text + i);
        if (b >= 0xC2 && b <= 0xDF && i + 1 < len && IsCont(s[1])) {
            i += 2;
            continue;
        }
        // E0 and ED are left out because their second byte has a narrower range; they go to
        // SequenceLength, as does whatever fails these quick tests.
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < len && IsCont(s[1]) && IsCont(s[2])) {
            i += 3;
            continue;
        }
        int32_t n = SequenceLength(text + i, len - i);
        // len - i is positive here, so 0 can only mean ill-formed or cut short, and a nonzero n
        // always moves i forward.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

} // namespace ZUtf
