// Base64 of bodies and encoded words. The encoder reuses the framework's
// kernel per 76-character line; the decoder is the tolerant one that mail
// needs (stray bytes, both alphabets, padding in the middle).
#include <cstring>

#include "EMMimeTransfer.h"
#include "EMTextSink.h"
#include "ZBase64.h"

namespace {

constexpr int32_t kLineBytes = 57; // 19 groups, 76 characters
constexpr int32_t kLineChars = 76;

// 0-63 the value, kPad for "=", kSkip for everything else.
constexpr int8_t kSkip = -1;
constexpr int8_t kPad = -2;

struct DecodeTable {
    int8_t value[256];
    constexpr DecodeTable() : value() {
        for (int i = 0; i < 256; i++)
            value[i] = kSkip;
        for (int i = 0; i < 26; i++) {
            value['A' + i] = int8_t(i);
            value['a' + i] = int8_t(26 + i);
        }
        for (int i = 0; i < 10; i++)
            value['0' + i] = int8_t(52 + i);
        value['+'] = value['-'] = 62;
        value['/'] = value['_'] = 63;
        value['='] = kPad;
    }
};
constexpr DecodeTable kDecode;

} // namespace

ZString EMMime::EncodeBase64(const uint8_t* bytes, int32_t length, bool wrap) {
    if (!bytes || length <= 0) return ZString();
    int64_t chars = ZBase64EncodedLength(length);
    int64_t lines = wrap ? (length + kLineBytes - 1) / kLineBytes : 1;
    int64_t total = chars + 2 * (lines - 1);
    if (total > ZStringMaxLength) return ZString();
    ZString out;
    char* p = out.ResizeBuffer(int32_t(total));
    if (!p) return ZString();
    if (!wrap) {
        ZBase64Encode(bytes, length, p);
        return out;
    }
    for (int32_t done = 0; done < length; done += kLineBytes) {
        int32_t n = length - done < kLineBytes ? length - done : kLineBytes;
        if (done > 0) {
            *p++ = '\r';
            *p++ = '\n';
        }
        ZBase64Encode(bytes + done, n, p);
        p += n == kLineBytes ? kLineChars : ZBase64EncodedLength(n);
    }
    return out;
}

ZBytes EMMime::DecodeBase64(const char* text, int32_t length) {
    if (!text) return ZBytes();
    if (length <= 0) length = int32_t(strlen(text));
    if (length == 0) return ZBytes();
    ZBytes out = ZBytes::WithSize(length / 4 * 3 + 3, false);
    if (out.IsNull()) return out;
    uint8_t* dst = out.WritableData();
    int32_t written = 0;
    uint32_t group = 0;
    int32_t values = 0, pads = 0;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(text);
    for (int32_t i = 0; i < length; i++) {
        // Whole groups of four alphabet characters, the common case, in one step.
        while (values == 0 && i + 4 <= length) {
            int32_t a = kDecode.value[src[i]], b = kDecode.value[src[i + 1]];
            int32_t c = kDecode.value[src[i + 2]], d = kDecode.value[src[i + 3]];
            if ((a | b | c | d) < 0) break;
            uint32_t bits = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
            dst[written] = uint8_t(bits >> 16);
            dst[written + 1] = uint8_t(bits >> 8);
            dst[written + 2] = uint8_t(bits);
            written += 3;
            i += 4;
        }
        if (i >= length) break;
        int8_t v = kDecode.value[src[i]];
        if (v == kSkip) continue;
        if (v == kPad) {
            pads++;
            v = 0;
        }
        group = group << 6 | uint32_t(v);
        if (++values < 4) continue;
        dst[written++] = uint8_t(group >> 16);
        if (pads < 2) dst[written++] = uint8_t(group >> 8);
        if (pads == 0) dst[written++] = uint8_t(group);
        group = 0;
        values = pads = 0;
    }
    out.Truncate(uint32_t(written));
    return out;
}
