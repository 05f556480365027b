// Base64 of bodies and encoded words. The encoder reuses the framework's
// kernel per 76-character line; the decoder is the framework's in its
// tolerant mode, which mail needs (stray bytes, both alphabets, padding in
// the middle).
#include <cstring>

#include "EMMimeTransfer.h"
#include "EMTextSink.h"
#include "ZBase64.h"

namespace {

constexpr int32_t kLineBytes = 57; // 19 groups, 76 characters
constexpr int32_t kLineChars = 76;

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
    int64_t written = ZBase64Decode(text, length, out.WritableData(), out.Size(), kZBase64Tolerant);
    out.Truncate(uint32_t(written < 0 ? 0 : written));
    return out;
}
