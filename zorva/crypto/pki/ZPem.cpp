#include "ZPem.h"
#include "ZSecureZero.h"

#include <cstring>

namespace ZPem {
namespace {

const char kBegin[] = "-----BEGIN ";
const char kEnd[] = "-----END ";
const char kDashes[] = "-----";

int32_t Find(const char* text, int32_t from, int32_t length, const char* what) {
    int32_t n = static_cast<int32_t>(strlen(what));
    for (int32_t i = from; i + n <= length; i++) {
        if (memcmp(text + i, what, n) == 0) return i;
    }
    return -1;
}

int32_t Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

struct Scratch {
    int32_t values[4];
    int32_t fill;
    uint8_t* out;
    int32_t written;
};

int32_t Fail(Scratch* s) {
    ZSecureZero(s->values, sizeof s->values);
    if (s->written > 0) ZSecureZero(s->out, static_cast<size_t>(s->written));
    return -1;
}

// One complete group of four: values, with `pads` of them '='.
bool EmitGroup(Scratch* s, int32_t pads, int32_t capacity) {
    const int32_t* v = s->values;
    if (pads == 1 && (v[2] & 0x03)) return false;
    if (pads == 2 && (v[1] & 0x0F)) return false;
    int32_t count = 3 - pads;
    if (s->written + count > capacity) return false;
    uint32_t bits =
        (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    for (int32_t i = 0; i < count; i++)
        s->out[s->written++] = uint8_t(bits >> (16 - 8 * i));
    ZSecureZero(s->values, sizeof s->values);
    return true;
}

} // namespace

bool IsValidLabel(const char* label, int32_t length) {
    if (!label || length < 1 || length > 64) return false;
    for (int32_t i = 0; i < length; i++) {
        if (label[i] < 0x20 || label[i] > 0x7E || label[i] == '-') return false;
    }
    return true;
}

int32_t Decode(const char* text, int32_t length, const char* expectedLabel, uint8_t* out,
               int32_t capacity) {
    if (!text || !out || length < 0 || capacity < 0) return -1;
    int32_t begin = Find(text, 0, length, kBegin);
    if (begin < 0) return -1;
    int32_t labelStart = begin + 11;
    int32_t labelEnd = Find(text, labelStart, length, kDashes);
    if (labelEnd < 0 || labelEnd > length - 5) return -1;
    int32_t labelLength = labelEnd - labelStart;
    if (!IsValidLabel(text + labelStart, labelLength)) return -1;
    if (expectedLabel && (static_cast<int32_t>(strlen(expectedLabel)) != labelLength ||
                          memcmp(expectedLabel, text + labelStart, labelLength) != 0)) {
        return -1;
    }
    Scratch s = {{0, 0, 0, 0}, 0, out, 0};
    int32_t bodyStart = labelEnd + 5;
    int32_t end = Find(text, bodyStart, length, kEnd);
    if (end < 0) return Fail(&s);
    int32_t pads = 0;
    bool closed = false; // a padded group has ended the data
    for (int32_t i = bodyStart; i < end; i++) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (closed) return Fail(&s);
        if (c == '=') {
            if (s.fill < 2) return Fail(&s);
            s.values[s.fill++] = 0;
            pads++;
        } else {
            int32_t v = Value(c);
            if (v < 0 || pads > 0) return Fail(&s);
            s.values[s.fill++] = v;
        }
        if (s.fill == 4) {
            if (!EmitGroup(&s, pads, capacity)) return Fail(&s);
            s.fill = 0;
            closed = pads > 0;
        }
    }
    if (s.fill != 0) return Fail(&s);
    int32_t closeLabel = end + 9;
    int32_t closeDashes = Find(text, closeLabel, length, kDashes);
    if (closeDashes != closeLabel + labelLength ||
        memcmp(text + closeLabel, text + labelStart, labelLength) != 0) {
        return Fail(&s);
    }
    ZSecureZero(s.values, sizeof s.values);
    return s.written;
}

} // namespace ZPem
