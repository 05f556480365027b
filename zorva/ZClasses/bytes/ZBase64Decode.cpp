// The base64 decoder of every mode: whole groups of four alphabet
// characters go through one fast loop; white space, padding, stray bytes
// and the tail through the rules of the mode.
#include "ZBase64.h"
#include "ZBytes.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t kSkip = 0x40; // tab, LF, CR, space
constexpr uint8_t kPad = 0x41;  // "="
constexpr uint8_t kBad = 0xff;

struct DecodeTable {
    uint8_t value[256];
};

constexpr DecodeTable MakeDecodeTable(bool urlAlphabet) {
    DecodeTable t{};
    for (int c = 0; c < 256; c++)
        t.value[c] = kBad;
    for (int i = 0; i < 26; i++) {
        t.value['A' + i] = uint8_t(i);
        t.value['a' + i] = uint8_t(26 + i);
    }
    for (int i = 0; i < 10; i++)
        t.value['0' + i] = uint8_t(52 + i);
    auto set = [&t](char c, uint8_t v) { t.value[uint8_t(c)] = v; };
    set('+', 62);
    set('/', 63);
    if (urlAlphabet) {
        set('-', 62);
        set('_', 63);
    }
    for (char c : {'\t', '\n', '\r', ' '})
        set(c, kSkip);
    set('=', kPad);
    return t;
}

constexpr DecodeTable kEitherAlphabet = MakeDecodeTable(true);
constexpr DecodeTable kStandardAlphabet = MakeDecodeTable(false);

// Whole groups of four data characters from in[i] on, as many as the text
// and the room allow; stops before the first group holding anything else.
inline void DecodeGroups(const DecodeTable& t, const uint8_t* in, uint64_t& i, uint64_t length,
                         uint8_t* out, uint64_t& o, uint64_t room) {
    uint64_t groups = (length - i) / 4, fit = (room - o) / 3;
    const uint8_t* s = in + i;
    const uint8_t* end = s + 4 * (groups < fit ? groups : fit);
    uint8_t* d = out + o;
    for (; s != end; s += 4, d += 3) {
        uint32_t a = t.value[s[0]], b = t.value[s[1]], c = t.value[s[2]], e = t.value[s[3]];
        if ((a | b | c | e) >= 64) break;
        uint32_t v = a << 18 | b << 12 | c << 6 | e;
        d[0] = uint8_t(v >> 16);
        d[1] = uint8_t(v >> 8);
        d[2] = uint8_t(v);
    }
    i = uint64_t(s - in);
    o = uint64_t(d - out);
}

// The partial group between the fast runs.
struct Group {
    uint32_t bits;
    int pending; // characters in bits
    int pads;
};

// Relaxed and strict rules; *written is what out holds on return. Inlined
// so that the group stays in registers unless it is to be wiped.
template <bool kStrict>
__attribute__((always_inline)) inline int64_t DecodeExact(const uint8_t* in, uint64_t length,
                                                          uint8_t* out, uint64_t room, Group& g,
                                                          uint64_t* written) {
    const DecodeTable& t = kStrict ? kStandardAlphabet : kEitherAlphabet;
    uint64_t o = 0, i = 0;
    auto fail = [&] {
        *written = o;
        return int64_t(-1);
    };
    while (i < length) {
        if (g.pending == 0 && g.pads == 0) {
            DecodeGroups(t, in, i, length, out, o, room);
            if (i == length) break;
        }
        uint8_t v = t.value[in[i++]];
        if (v < 64) {
            if (g.pads) return fail();
            g.bits = g.bits << 6 | v;
            if (++g.pending == 4) {
                if (room - o < 3) return fail();
                out[o] = uint8_t(g.bits >> 16);
                out[o + 1] = uint8_t(g.bits >> 8);
                out[o + 2] = uint8_t(g.bits);
                o += 3;
                g.pending = 0;
                g.bits = 0;
            }
        } else if (v == kSkip) {
            continue;
        } else if (v == kPad) {
            if (g.pads == 0 && (g.pending == 2 || g.pending == 3))
                g.pads = 1;
            else if (g.pads == 1 && g.pending == 2)
                g.pads = 2;
            else
                return fail();
        } else {
            return fail();
        }
    }
    if ((g.pads == 1 && g.pending != 3) || (g.pads == 2 && g.pending != 2) || g.pending == 1)
        return fail();
    if (kStrict) {
        // Whole groups only, and the bits the padding drops are zero.
        if (g.pads == 0 && g.pending != 0) return fail();
        if (g.bits & (g.pending == 2 ? 0xF : 0x3)) return fail();
    }
    // The spare low bits of the last character carry no data and are dropped.
    int tail = g.pending == 0 ? 0 : g.pending - 1;
    if (room - o < uint64_t(tail)) return fail();
    if (g.pending == 2) out[o] = uint8_t(g.bits >> 4);
    if (g.pending == 3) {
        out[o] = uint8_t(g.bits >> 10);
        out[o + 1] = uint8_t(g.bits >> 2);
    }
    *written = o + uint64_t(tail);
    return int64_t(*written);
}

// Tolerant rules: never fails but for room.
__attribute__((always_inline)) inline int64_t DecodeTolerant(const uint8_t* in, uint64_t length,
                                                             uint8_t* out, uint64_t room, Group& g,
                                                             uint64_t* written) {
    const DecodeTable& t = kEitherAlphabet;
    uint64_t o = 0, i = 0;
    while (i < length) {
        if (g.pending == 0) {
            DecodeGroups(t, in, i, length, out, o, room);
            if (i == length) break;
        }
        uint8_t v = t.value[in[i++]];
        if (v == kPad) {
            g.pads++;
            v = 0;
        } else if (v >= 64) {
            continue;
        }
        g.bits = g.bits << 6 | v;
        if (++g.pending < 4) continue;
        uint64_t count = g.pads == 0 ? 3 : g.pads == 1 ? 2 : 1;
        if (room - o < count) {
            *written = o;
            return -1;
        }
        out[o] = uint8_t(g.bits >> 16);
        if (count > 1) out[o + 1] = uint8_t(g.bits >> 8);
        if (count > 2) out[o + 2] = uint8_t(g.bits);
        o += count;
        g = Group{};
    }
    // An unpadded tail of 2 or 3 characters still carries 1 or 2 bytes
    // (less one per "="); a lone character holds less than a byte.
    int tail = g.pending - 1 - g.pads;
    if (g.pending >= 2 && tail > 0) {
        if (room - o < uint64_t(tail)) {
            *written = o;
            return -1;
        }
        uint32_t bits = g.bits << (6 * (4 - g.pending));
        out[o] = uint8_t(bits >> 16);
        if (tail > 1) out[o + 1] = uint8_t(bits >> 8);
        o += uint64_t(tail);
    }
    *written = o;
    return int64_t(o);
}

// One decode by `rules`; with kWipe the partial group lives in memory that
// is wiped at the end, and a failure wipes what was written.
template <bool kWipe>
int64_t DecodeBy(uint32_t rules, const uint8_t* in, uint64_t length, uint8_t* out, uint64_t room) {
    Group g{};
    uint64_t written = 0;
    int64_t n;
    if (rules == kZBase64Tolerant)
        n = DecodeTolerant(in, length, out, room, g, &written);
    else if (rules == kZBase64Strict)
        n = DecodeExact<true>(in, length, out, room, g, &written);
    else
        n = DecodeExact<false>(in, length, out, room, g, &written);
    if constexpr (kWipe) {
        if (n < 0 && written > 0) explicit_bzero(out, written);
        explicit_bzero(&g, sizeof g);
    }
    return n;
}

} // namespace

int64_t ZBase64Decode(const char* text, int64_t length, uint8_t* out, int64_t capacity,
                      uint32_t mode) {
    if (!text || length < 0 || capacity < 0 || (!out && capacity > 0)) return -1;
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    uint32_t rules = mode & 0xff;
    if (mode & kZBase64WipeOnFailure)
        return DecodeBy<true>(rules, in, uint64_t(length), out, uint64_t(capacity));
    return DecodeBy<false>(rules, in, uint64_t(length), out, uint64_t(capacity));
}

bool ZBytes::FromBase64(const char* text, uint64_t length, bool acceptEmpty, ZBytes* out) {
    if (!text || !out || length > uint64_t(INT64_MAX)) return false;
    uint64_t room = uint64_t(ZBase64DecodedRoom(int64_t(length)));
    if (room > uint64_t(ZBytesMaxSize)) room = uint64_t(ZBytesMaxSize);
    ZBytes buffer;
    if (room > 0 && !buffer.Alloc(int32_t(room))) return false;
    int64_t n = ZBase64Decode(text, int64_t(length), buffer.m_data, int64_t(room), kZBase64Relaxed);
    if (n < 0) return false;
    if (n == 0) {
        if (!acceptEmpty) return false;
        out->Clear();
        return true;
    }
    buffer.Truncate(uint32_t(n));
    *out = static_cast<ZBytes&&>(buffer);
    return true;
}

bool ZBytes::FromBase64CStr(const char* text, ZBytes* out) {
    return text && FromBase64(text, strlen(text), false, out);
}
