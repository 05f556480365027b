// GB18030 to UTF-16.
#include "ZCjk.h"
#include "ZCjkTables.h"

#include <emmintrin.h>

namespace {

// Decodes from left to right, trying the cheapest form first: sixteen ASCII bytes at once, then a
// single byte, a two-byte table lookup, and last a four-byte sequence. The four bytes become a
// linear pointer, which this function maps to a code point by binary search over ranges of
// consecutive characters, adding the distance from the start of the range. A pointer in the gap or
// past the end gives U+FFFD.
uint32_t FourBytePointerToCodePoint(uint32_t pointer) {
    if ((pointer >= 39420 && pointer <= 188999) || pointer > 1237575) return 0xFFFD;
    if (pointer == 7457) return 0xE7C7;
    int32_t lo = 0, hi = 206;
    while (lo < hi) { // last range whose pointer is <= pointer
        int32_t mid = (lo + hi + 1) / 2;
        if (kZCjkGbRanges[mid].pointer <= pointer)
            lo = mid;
        else
            hi = mid - 1;
    }
    return kZCjkGbRanges[lo].codePoint + (pointer - kZCjkGbRanges[lo].pointer);
}

inline bool IsDigit(uint8_t b) {
    return b >= 0x30 && b <= 0x39;
}

} // namespace

namespace ZCjk {

uint16_t* DecodeGb18030(const char* src, int32_t len, uint16_t* dst, int32_t capacity) {
    if (!src || !dst || capacity <= 0) return dst;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint16_t* out = dst;
    uint16_t* end = dst + capacity;
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    while (i < len && out < end) {
        if (len - i >= 16 && end - out >= 16 &&
            (reinterpret_cast<uintptr_t>(s + i) & 4095) <= 4080) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Sign bits mark bytes from 0x80 up and the comparison marks NUL bytes; either one
            // sends the block to the byte loop, which has to stop at a NUL.
            if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                i += 16;
                out += 16;
                continue;
            }
        }
        uint8_t b = s[i];
        if (b == 0) break;
        if (b < 0x80 || b == 0x80 || b == 0xFF) {
            *out++ = b < 0x80 ? b : b == 0x80 ? 0x20AC : 0xF8F5;
            i++;
            continue;
        }
        if (i + 1 >= len) {
            *out++ = 0xFFFD;
            i++;
            continue;
        }
        uint8_t t = s[i + 1];
        if ((t >= 0x40 && t <= 0x7E) || t >= 0x80) {
            *out++ = kZCjkGbTwoByte[(b - 0x81) * 256 + t];
            i += 2;
            continue;
        }
        if (IsDigit(t) && i + 3 < len && s[i + 2] >= 0x81 && s[i + 2] <= 0xFE &&
            IsDigit(s[i + 3])) {
            // Mixed radix of 126, 10, 126 and 10 values: bytes 0x90 0x30 0x81 0x30 give 15 * 12600
            // = 189000, the first pointer above the gap.
            uint32_t pointer = (b - 0x81) * 12600u + (t - 0x30) * 1260u + (s[i + 2] - 0x81) * 10u +
                               (s[i + 3] - 0x30);
            uint32_t cp = FourBytePointerToCodePoint(pointer);
            if (cp > 0xFFFF) {
                // With one unit left the pair is not begun, and that unit stays unwritten.
                if (end - out < 2) break;
                *out++ = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
                *out++ = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                *out++ = static_cast<uint16_t>(cp);
            }
            i += 4;
            continue;
        }
        *out++ = 0xFFFD;
        i++;
    }
    return out;
}

} // namespace ZCjk
