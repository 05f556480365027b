/*
 * Converts in two passes over the same decoder, one to count and one to write, so a text goes in
 * whole or not at all. The NUL-terminated form measures its text and uses the range form.
 */
#include "ZWideBuffer.h"

#include "ZUtf.h"

int32_t ZUtf8RangeToWideBuffer(const char* text, int32_t length, uint16_t* buffer,
                               int32_t capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = 0;
    if (text == nullptr || length <= 0) return 0;
    // Measured first: a text that does not fit leaves nothing of itself behind.
    int32_t units = 0;
    for (int32_t at = 0; at < length;) {
        uint32_t cp = 0;
        at += ZUtf::DecodeReplacing(text + at, length - at, &cp);
        units += cp >= 0x10000 ? 2 : 1;
    }
    // Equal is already too long, as the terminator needs a unit: 256 units hold at most 255.
    if (units >= capacity) return 0;
    units = 0;
    for (int32_t at = 0; at < length;) {
        uint32_t cp = 0;
        at += ZUtf::DecodeReplacing(text + at, length - at, &cp);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            cp -= 0x10000;
            buffer[units++] = uint16_t(0xD800 + (cp >> 10));
            buffer[units++] = uint16_t(0xDC00 + (cp & 0x3FF));
        } else {
            buffer[units++] = uint16_t(cp);
        }
    }
    buffer[units] = 0;
    return units;
}

int32_t ZUtf8ToWideBuffer(const char* text, uint16_t* buffer, int32_t capacity) {
    return ZUtf8RangeToWideBuffer(text, text == nullptr ? 0 : ZString::StrLen(text), buffer,
                                  capacity);
}

ZString ZWideToUtf8String(const uint16_t* text) {
    ZString out;
    if (text == nullptr || text[0] == 0) return out;
    int32_t units = 0;
    // The bound keeps units * 2, the byte count passed below, within int32_t.
    while (text[units] != 0 && units < 0x3fffffff)
        ++units;
    ZUtf::WideToUtf8(out, text, units * 2);
    return out;
}
