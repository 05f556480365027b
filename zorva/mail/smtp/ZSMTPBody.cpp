// BuildBody: the DATA body with line ends normalised and dots stuffed
// (RFC 5321 sections 2.3.8 and 4.5.2). A bare CR or LF must not reach the
// wire: a dot after a bare CR would go unstuffed, and a lenient server
// could take it for the end of the data.
#include "ZSMTPClient.h"

#include <emmintrin.h>

#include <cstring>

#include "ZSMTPStuffingSeam.h"

namespace {

// The first CR or LF at or after from, or n.
int64_t FindBreak(const uint8_t* data, int64_t from, int64_t n) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    int64_t i = from;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask) return i + __builtin_ctz(unsigned(mask));
    }
    for (; i < n; i++)
        if (data[i] == '\r' || data[i] == '\n') return i;
    return n;
}

// Walks the message once: with out null it only counts the body's bytes,
// otherwise it also writes them. Both runs take the same decisions.
int64_t Walk(const uint8_t* data, int64_t n, uint8_t* out, bool stuff) {
    int64_t written = 0, at = 0;
    auto put = [&](const void* bytes, int64_t count) {
        if (out) memcpy(out + written, bytes, size_t(count));
        written += count;
    };
    if (stuff && n > 0 && data[0] == '.') put(".", 1);
    while (at < n) {
        int64_t brk = FindBreak(data, at, n);
        put(data + at, brk - at);
        if (brk == n) break;
        // A CR LF pair, a bare CR or a bare LF: each ends one line.
        at = brk + (data[brk] == '\r' && brk + 1 < n && data[brk + 1] == '\n' ? 2 : 1);
        put("\r\n", 2);
        if (stuff && at < n && data[at] == '.') put(".", 1);
    }
    // The last line ends in CR LF unless the message already ended a line.
    if (n == 0 || (data[n - 1] != '\r' && data[n - 1] != '\n')) put("\r\n", 2);
    put(".\r\n", 3);
    return written;
}

} // namespace

ZBytes ZSMTPClient::BuildBody(const uint8_t* bytes, int32_t length) {
    if (length < 0 || (!bytes && length > 0)) return ZBytes();
    bool stuff = ZSMTPDotStuffingOn(); // both walks must agree
    int64_t size = Walk(bytes, length, nullptr, stuff);
    if (size > ZBytesMaxSize) return ZBytes();
    ZBytes body = ZBytes::WithSize(int32_t(size), false);
    if (body.IsNull()) return body;
    Walk(bytes, length, body.WritableData(), stuff);
    return body;
}
