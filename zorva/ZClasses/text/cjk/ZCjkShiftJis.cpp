// Shift_JIS to UTF-16.
#include "ZCjk.h"
#include "ZCjkTables.h"

namespace ZCjk {

// Copies bytes up to 0x80, maps half-width katakana by a fixed offset, and turns a valid pair into
// an index that selects either a private-use code point or a table entry.
uint16_t* DecodeShiftJis(const char* src, int32_t len, uint16_t* dst, int32_t capacity) {
    if (!src || !dst || capacity <= 0) return dst;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint16_t* out = dst;
    uint16_t* end = dst + capacity;
    int32_t i = 0;
    while (i < len && out < end) {
        uint8_t b = s[i];
        if (b <= 0x80) {
            *out++ = b;
            i++;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            *out++ = static_cast<uint16_t>(b + 0xFEC0); // half-width katakana
            i++;
            continue;
        }
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        uint8_t t = i + 1 < len ? s[i + 1] : 0;
        bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
        if (!lead || !trail) {
            *out++ = 0xFFFD;
            i++;
            continue;
        }
        // Trail 0x7F is left out, so a row has 188 cells, and lead 0xE0 follows 0x9F as row 31.
        // Bytes 0xF0 0x40 give 47 * 188 = 8836, the first user-defined cell, written as U+E000.
        int32_t pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
        uint16_t u = 0;
        if (pointer >= 8836 && pointer <= 10715)
            u = static_cast<uint16_t>(0xE000 + (pointer - 8836)); // user-defined rows
        else if (pointer <= 11103)
            u = kZCjkJis0208[pointer];
        *out++ = u ? u : 0xFFFD;
        i += 2;
    }
    return out;
}

} // namespace ZCjk
