// Textual IPv6 literals (RFC 4291 section 2.2).
#include "ZIp.h"

#include "ZAscii.h"
#include "ZString.h"

#include <cstring>

namespace {

constexpr int32_t kMaxV4Tail = 63;

// Groups on either side of "::" are kept apart because the gap's width is known only once all are
// read. Add holds the total to 8, which also keeps both indexes inside their arrays.
struct V6Groups {
    uint16_t before[8], after[8];
    int32_t nBefore = 0, nAfter = 0;
    bool gap = false; // "::" seen

    int32_t Total() const { return nBefore + nAfter; }
    bool Add(uint16_t g) {
        if (Total() >= 8) return false;
        (gap ? after[nAfter++] : before[nBefore++]) = g;
        return true;
    }
};

// A "." before the next ":" or "%" means the rest is a dotted-quad tail.
bool TailIsV4(const char* s, int32_t at, int32_t n) {
    for (; at < n && s[at] != ':' && s[at] != '%'; at++)
        if (s[at] == '.') return true;
    return false;
}

// Parses the dotted quad from at up to "%" or the end; advances at.
bool ParseV4Tail(const char* s, int32_t& at, int32_t n, V6Groups& g) {
    int32_t end = at;
    while (end < n && s[end] != '%')
        end++;
    uint32_t v4 = 0;
    if (end - at > kMaxV4Tail || !ZIp::ParseV4Data(s + at, end - at, &v4)) return false;
    at = end;
    return g.Add(uint16_t((v4 & 0xFF) << 8 | ((v4 >> 8) & 0xFF))) &&
           g.Add(uint16_t(((v4 >> 16) & 0xFF) << 8 | (v4 >> 24)));
}

bool ParseHexGroup(const char* s, int32_t& at, int32_t n, V6Groups& g) {
    uint32_t value = 0;
    int32_t digits = 0;
    while (at < n && ZAscii::HexValue(s[at]) >= 0) {
        if (++digits > 4) return false;
        value = value << 4 | uint32_t(ZAscii::HexValue(s[at++]));
    }
    // Zero digits fail, which also refuses a third colon as in "1:::2".
    return digits > 0 && g.Add(uint16_t(value));
}

// The groups, then at on the first byte after them.
bool ParseGroups(const char* s, int32_t& at, int32_t n, V6Groups& g) {
    if (s[0] == ':') {
        if (n < 2 || s[1] != ':') return false;
        g.gap = true;
        at = 2;
    }
    bool needGroup = false; // after a single ":"
    while (at < n && s[at] != '%') {
        if (TailIsV4(s, at, n)) return ParseV4Tail(s, at, n, g);
        if (!ParseHexGroup(s, at, n, g)) return false;
        needGroup = false;
        // A stray byte also ends the groups here; ParseV6Data then refuses it, since only "%" may
        // follow.
        if (at >= n || s[at] != ':') return true;
        if (at + 1 < n && s[at + 1] == ':') {
            if (g.gap) return false;
            g.gap = true;
            at += 2;
        } else {
            needGroup = true;
            at++;
        }
    }
    // "1:" fails because a single colon promises another group, while "1::" may end there.
    return !needGroup;
}

} // namespace

namespace ZIp {

bool ParseV6Data(const char* s, int32_t n, uint8_t out[16]) {
    if (!s || n <= 0) return false;
    V6Groups g;
    int32_t at = 0;
    if (!ParseGroups(s, at, n, g)) return false;
    if (at < n && (s[at] != '%' || at + 1 == n)) return false; // junk, or an empty zone
    // "::" must stand for at least one group, so at most 7 may be written beside it; without it
    // exactly 8 are needed.
    if (g.gap ? g.Total() >= 8 : g.Total() != 8) return false;
    uint16_t words[8] = {};
    memcpy(words, g.before, sizeof(uint16_t) * size_t(g.nBefore));
    // The later groups are aligned to the end and the gap stays zero: "1::2" sets words[0] to 1
    // and words[7] to 2.
    memcpy(words + 8 - g.nAfter, g.after, sizeof(uint16_t) * size_t(g.nAfter));
    // out may be null, which is how IsV6Literal checks without storing.
    for (int i = 0; out && i < 8; i++) {
        out[2 * i] = uint8_t(words[i] >> 8);
        out[2 * i + 1] = uint8_t(words[i]);
    }
    return true;
}

ZBytes ParseV6(const char* text) {
    uint8_t bytes[16];
    if (!text || !ParseV6Data(text, ZString::StrLen(text), bytes)) return ZBytes();
    return ZBytes::FromData(bytes, 16);
}

bool IsV6Literal(const char* text) {
    return text && ParseV6Data(text, ZString::StrLen(text), nullptr);
}

} // namespace ZIp
