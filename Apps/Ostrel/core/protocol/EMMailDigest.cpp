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

} // namespace

namespace EMProtocol {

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
