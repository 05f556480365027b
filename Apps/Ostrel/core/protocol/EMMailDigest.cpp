#include "EMMailDigest.h"

#include "EMProtocolText.h"
#include "ZSha256.h"

#include <cstring>

namespace {

EMMailDigest Digest(const uint8_t* bytes, int64_t length) {
    uint8_t full[32];
    ZSha256::Hash(bytes, int32_t(length), full);
    EMMailDigest d;
    memcpy(d.bytes, full, sizeof d.bytes);
    return d;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

namespace EMProtocol {

bool MessageIdDigest(const char* text, int32_t length, EMMailDigest* out) {
    *out = EMMailDigest{};
    if (!text || length <= 0) return false;
    int32_t from = 0, to = length;
    const void* open = memchr(text, '<', size_t(length));
    if (open) {
        from = int32_t(static_cast<const char*>(open) - text);
        const void* close = memchr(text + from, '>', size_t(length - from));
        if (close) to = int32_t(static_cast<const char*>(close) - text) + 1;
    }
    while (from < to && Blank(text[from]))
        from++;
    while (to > from && Blank(text[to - 1]))
        to--;
    if (from == to) return false;
    *out = Digest(reinterpret_cast<const uint8_t*>(text) + from, to - from);
    return true;
}

EMMailDigest HeaderDigest(const uint8_t* bytes, int64_t length) {
    return Digest(bytes, HeaderBlockLength(bytes, length));
}

EMMailDigest HeaderDigest(const ZBytes& message) {
    return HeaderDigest(message.Data(), message.Size());
}

EMMailDigest WholeDigest(const ZBytes& message) {
    return Digest(message.Data(), message.Size());
}

bool SameDigest(const EMMailDigest& a, const EMMailDigest& b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

bool DigestBefore(const EMMailDigest& a, const EMMailDigest& b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
}

} // namespace EMProtocol
