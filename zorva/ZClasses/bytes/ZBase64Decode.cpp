// Base64 decoding into ZBytes: both alphabets, white space anywhere,
// padding optional; anything else fails and leaves the output untouched.
#include "ZBytes.h"

#include <cstring>

namespace {

constexpr uint8_t kSkip = 0x40; // tab, LF, CR, space
constexpr uint8_t kPad = 0x41;  // "="
constexpr uint8_t kBad = 0xff;

struct DecodeTable {
    uint8_t value[256];
};

constexpr DecodeTable MakeDecodeTable() {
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
    set('-', 62);
    set('/', 63);
    set('_', 63);
    for (char c : {'\t', '\n', '\r', ' '})
        set(c, kSkip);
    set('=', kPad);
    return t;
}

constexpr DecodeTable kTable = MakeDecodeTable();

// Bytes the text can decode to at most; a remainder of 1 character adds none.
uint64_t DecodedRoom(uint64_t length) {
    static constexpr uint8_t kTail[4] = {0, 0, 1, 2};
    return length / 4 * 3 + kTail[length % 4];
}

// Whole groups of four data characters from in[i] on, as many as the text
// and the room allow; stops before the first group holding anything else.
inline void DecodeGroups(const uint8_t* in, uint64_t& i, uint64_t length, uint8_t* out, uint64_t& o,
                         uint64_t room) {
    uint64_t groups = (length - i) / 4, fit = (room - o) / 3;
    const uint8_t* s = in + i;
    const uint8_t* end = s + 4 * (groups < fit ? groups : fit);
    uint8_t* d = out + o;
    for (; s != end; s += 4, d += 3) {
        uint32_t a = kTable.value[s[0]], b = kTable.value[s[1]], c = kTable.value[s[2]],
                 e = kTable.value[s[3]];
        if ((a | b | c | e) >= 64) break;
        uint32_t v = a << 18 | b << 12 | c << 6 | e;
        d[0] = uint8_t(v >> 16);
        d[1] = uint8_t(v >> 8);
        d[2] = uint8_t(v);
    }
    i = uint64_t(s - in);
    o = uint64_t(d - out);
}

// Decodes into out (room bytes); the decoded length, or -1 when the text is
// not base64 or would decode to more than room.
int64_t DecodeInto(const uint8_t* in, uint64_t length, uint8_t* out, uint64_t room) {
    uint64_t o = 0, i = 0;
    uint32_t acc = 0;
    int pending = 0, pads = 0;
    while (i < length) {
        if (pending == 0 && pads == 0) {
            DecodeGroups(in, i, length, out, o, room);
            if (i == length) break;
        }
        uint8_t v = kTable.value[in[i++]];
        if (v < 64) {
            if (pads) return -1;
            acc = acc << 6 | v;
            if (++pending == 4) {
                if (room - o < 3) return -1;
                out[o] = uint8_t(acc >> 16);
                out[o + 1] = uint8_t(acc >> 8);
                out[o + 2] = uint8_t(acc);
                o += 3;
                pending = 0;
                acc = 0;
            }
        } else if (v == kSkip) {
            continue;
        } else if (v == kPad) {
            if (pads == 0 && (pending == 2 || pending == 3))
                pads = 1;
            else if (pads == 1 && pending == 2)
                pads = 2;
            else
                return -1;
        } else {
            return -1;
        }
    }
    if ((pads == 1 && pending != 3) || (pads == 2 && pending != 2) || pending == 1) return -1;
    // The spare low bits of the last character carry no data and are dropped.
    int tail = pending == 0 ? 0 : pending - 1;
    if (room - o < uint64_t(tail)) return -1;
    if (pending == 2) out[o] = uint8_t(acc >> 4);
    if (pending == 3) {
        out[o] = uint8_t(acc >> 10);
        out[o + 1] = uint8_t(acc >> 2);
    }
    return int64_t(o) + tail;
}

} // namespace

bool ZBytes::FromBase64(const char* text, uint64_t length, bool acceptEmpty, ZBytes* out) {
    if (!text || !out) return false;
    uint64_t room = DecodedRoom(length);
    if (room > uint64_t(ZBytesMaxSize)) room = uint64_t(ZBytesMaxSize);
    ZBytes buffer;
    if (room > 0 && !buffer.Alloc(int32_t(room))) return false;
    int64_t n = DecodeInto(reinterpret_cast<const uint8_t*>(text), length, buffer.m_data, room);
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

bool ZBytes::FromBase64CStr(ZBytes* out, const char* text) {
    return text && FromBase64(text, strlen(text), false, out);
}
