// What tells two messages apart where no id does: the first 16 bytes of the
// SHA-256 of a message's header block (EMProtocol::HeaderBlockLength) or of
// all its bytes.
#pragma once

#include <cstdint>

#include "ZBytes.h"

struct EMMailDigest {
    uint8_t bytes[16];
};

namespace EMProtocol {

EMMailDigest HeaderDigest(const uint8_t* bytes, int64_t length);
EMMailDigest HeaderDigest(const ZBytes& message);
EMMailDigest WholeDigest(const ZBytes& message);
bool SameDigest(const EMMailDigest& a, const EMMailDigest& b);
// A total order, for sorting and binary search.
bool DigestBefore(const EMMailDigest& a, const EMMailDigest& b);

} // namespace EMProtocol
