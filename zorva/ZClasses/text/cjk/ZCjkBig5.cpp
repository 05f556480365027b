// Big5 to UTF-16.
#include "ZCjk.h"
#include "ZCjkTables.h"

namespace ZCjk {

// Walks the source one character at a time, copying ASCII, turning a valid lead and trail pair
// into a table index, and writing U+FFFD for a malformed byte or a zero table entry.
uint16_t* DecodeBig5(const char* src, int32_t len, uint16_t* dst, int32_t capacity) {
    if (!src || !dst || capacity <= 0) return dst;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint16_t* out = dst;
    uint16_t* end = dst + capacity;
    int32_t i = 0;
    while (i < len && out < end) {
        uint8_t b = s[i];
        if (b < 0x80) {
            *out++ = b;
            i++;
            continue;
        }
        uint8_t t = i + 1 < len ? s[i + 1] : 0;
        int32_t offset = t >= 0x40 && t <= 0x7E ? 0x40 : t >= 0xA1 && t <= 0xFE ? 0x62 : -1;
        if (b == 0x80 || b == 0xFF || i + 1 >= len || offset < 0) {
            *out++ = 0xFFFD;
            i++;
            continue;
        }
        // Trails 0x40-0x7E count as cells 0 to 62 and 0xA1-0xFE as 63 to 156, so a row has 157;
        // bytes 0x88 0x62 give 7 * 157 + 34 = 1133.
        int32_t pointer = (b - 0x81) * 157 + (t - offset);
        if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
            // Letters with a combining mark: two units.
            if (end - out < 2) break;
            *out++ = pointer < 1150 ? 0x00CA : 0x00EA;
            *out++ = (pointer == 1133 || pointer == 1164) ? 0x0304 : 0x030C;
        } else {
            uint16_t u = kZCjkBig5[pointer];
            *out++ = u ? u : 0xFFFD;
        }
        i += 2;
    }
    return out;
}

} // namespace ZCjk
