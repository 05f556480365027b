/*
 * Turns the text of IPv4 and IPv6 addresses into network-order bytes. ParseIpLiteral strips
 * optional brackets and lets the presence of a colon choose between ParseIpv6 and ParseIpv4;
 * ParseIpv6 in turn hands a dotted tail to ParseIpv4. The parsers take a length, so the text needs
 * no terminator, and they build the result in a local buffer, leaving `out` untouched on failure.
 */
#include "ZAscii.h"
#include "ZX509.h"

#include <cstring>

namespace ZX509 {
namespace {

bool Contains(const char* text, int32_t length, char c) {
    return memchr(text, c, length) != nullptr;
}

} // namespace

bool ParseIpv4(const char* text, int32_t length, uint8_t out[4]) {
    if (!text || !out || length <= 0) return false;
    int32_t part = 0, digits = 0, value = 0;
    uint8_t bytes[4];
    for (int32_t i = 0; i <= length; i++) {
        // The end of the text closes a part just as a dot does, so the last number needs no
        // separate step. The check on `part` also keeps the write inside bytes[4].
        if (i == length || text[i] == '.') {
            if (digits == 0 || part > 3) return false;
            bytes[part++] = static_cast<uint8_t>(value);
            digits = value = 0;
            continue;
        }
        if (text[i] < '0' || text[i] > '9' || digits == 3) return false;
        value = value * 10 + (text[i] - '0');
        if (value > 255) return false;
        digits++;
    }
    if (part != 4) return false;
    memcpy(out, bytes, 4);
    return true;
}

bool ParseIpv6(const char* text, int32_t length, uint8_t out[16]) {
    // A '%' zone suffix is refused, as it has no place in the 16 bytes.
    if (!text || !out || length < 2 || Contains(text, length, '%')) return false;
    uint8_t bytes[16] = {};
    int32_t count = 0; // bytes written
    int32_t gap = -1;  // byte position of "::"
    int32_t i = 0;
    if (text[0] == ':') {
        if (text[1] != ':') return false;
        gap = 0;
        i = 2;
        if (i == length) {
            memset(out, 0, 16);
            return true;
        }
    }
    while (i < length) {
        int32_t start = i;
        while (i < length && text[i] != ':')
            i++;
        int32_t groupLength = i - start;
        if (Contains(text + start, groupLength, '.')) {
            // A dotted IPv4 tail takes the rest of the text.
            if (count > 12 || !ParseIpv4(text + start, length - start, bytes + count)) return false;
            count += 4;
            break;
        }
        // An empty group here comes from a third colon in a row, as in ":::". The bound on `count`
        // leaves room for the two bytes written below.
        if (groupLength < 1 || groupLength > 4 || count > 14) return false;
        int32_t value = 0;
        for (int32_t k = start; k < i; k++) {
            int32_t h = ZAscii::HexValue(text[k]);
            if (h < 0) return false;
            value = value * 16 + h;
        }
        bytes[count++] = static_cast<uint8_t>(value >> 8);
        bytes[count++] = static_cast<uint8_t>(value);
        if (i == length) break;
        i++;                           // ':'
        if (i == length) return false; // trailing single ':'
        if (text[i] == ':') {
            // A second "::" would make the number of missing zero groups ambiguous.
            if (gap >= 0) return false;
            gap = count;
            i++;
            if (i == length) break;
        }
    }
    if (gap < 0) {
        if (count != 16) return false;
    } else {
        // Moves the groups after "::" to the end and zeroes the space between. For "1::2", gap is
        // 2 and count is 4, so tail is 2: bytes 2 and 3 move to 14 and 15, and bytes 2 to 13
        // become zero.
        int32_t tail = count - gap;
        memmove(bytes + 16 - tail, bytes + gap, tail);
        memset(bytes + gap, 0, 16 - tail - gap);
    }
    memcpy(out, bytes, 16);
    return true;
}

// `out` must have room for 16 bytes even when the text is IPv4; addressLength tells how many were
// set, 4 or 16.
bool ParseIpLiteral(const char* text, int32_t length, uint8_t out[16], int32_t* addressLength) {
    if (!text || !out || !addressLength || length <= 0) return false;
    if (text[0] == '[') {
        if (length < 3 || text[length - 1] != ']') return false;
        text++;
        length -= 2;
    }
    if (Contains(text, length, ':')) {
        if (!ParseIpv6(text, length, out)) return false;
        *addressLength = 16;
        return true;
    }
    if (!ParseIpv4(text, length, out)) return false;
    *addressLength = 4;
    return true;
}

} // namespace ZX509
