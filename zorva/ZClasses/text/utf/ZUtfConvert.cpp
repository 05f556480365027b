// UTF-8 <-> UTF-16 conversion into caller buffers, with SSE2 for ASCII runs.
#include "ZUtf.h"

#include <emmintrin.h>

namespace ZUtf {

// Each surrogate counts as 3 bytes. A valid pair is thus counted as 6 though it is written as 4,
// and a lone one matches the 3 bytes of U+FFFD, so the bound is never too small.
int64_t WideToUtf8Bound(const uint16_t* units, int32_t count) {
    if (!units) return 0;
    // Summed in 64 bits, since three bytes per unit can exceed the int32_t range before the limit
    // is tested.
    int64_t size = 0;
    for (int32_t i = 0; i < count && units[i] != 0; i++)
        size += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
    return size > 0x7ffffffe ? -1 : size;
}

// Neither checks the room in dst nor writes a terminator; the caller sizes the buffer with
// WideToUtf8Bound over the same units.
int32_t WideToUtf8Into(char* dst, const uint16_t* units, int32_t count) {
    if (!dst || !units) return 0;
    int32_t i = 0, out = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF80));
    while (i < count) {
        if (count - i >= 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
            __m128i anyHigh = _mm_and_si128(_mm_or_si128(a, b), high);
            __m128i anyZero = _mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
            // All 16 units must be below 0x80 and nonzero. Packing is then exact, and a block
            // holding a 0 falls to the scalar path, which stops at it.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(anyHigh, zero)) == 0xFFFF &&
                _mm_movemask_epi8(anyZero) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), _mm_packus_epi16(a, b));
                i += 16;
                out += 16;
                continue;
            }
        }
        uint32_t u = units[i++];
        if (u == 0) break;
        if (u < 0x80) {
            dst[out++] = static_cast<char>(u);
            continue;
        }
        uint32_t cp = u;
        // i already points at the next unit, which is consumed only when it is a low surrogate:
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i < count && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
            cp = 0x10000 + ((u - 0xD800) << 10) + (units[i++] - 0xDC00);
        else if (u >= 0xD800 && u <= 0xDFFF)
            cp = kReplacement;
        out += EncodeCodePoint(cp, dst + out);
    }
    return out;
}

// Room for len units is enough because no sequence yields more units than it has bytes: four bytes
// give two units, and a replacement uses at least one byte.
int32_t Utf8ToWideInto(uint16_t* dst, const char* text, int32_t len) {
    if (!dst || !text) return 0;
    int32_t i = 0, out = 0;
    const __m128i zero = _mm_setzero_si128();
    while (i < len) {
        if (len - i >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) == 0) {
                // Interleaving with zero bytes widens each ASCII byte to one 16-bit unit.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out + 8),
                                 _mm_unpackhi_epi8(v, zero));
                i += 16;
                out += 16;
                continue;
            }
        }
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == 0) break;
        if (b < 0x80) {
            dst[out++] = static_cast<uint16_t>(b);
            i++;
            continue;
        }
        uint32_t cp;
        // Consumes at least one byte, so the loop ends. A NUL is never swallowed, as it is not a
        // continuation byte.
        i += DecodeReplacing(text + i, len - i, &cp);
        if (cp < 0x10000) {
            dst[out++] = static_cast<uint16_t>(cp);
        } else {
            // U+1F600 leaves 0xF600, whose top bits 0x3D give D83D; the low ten bits, 0x200, give
            // DE00.
            dst[out++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
            dst[out++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

} // namespace ZUtf
