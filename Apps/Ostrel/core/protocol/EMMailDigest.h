// What tells two messages apart: the first 16 bytes of the SHA-256 of a
// message's Message-ID, of its header block (EMProtocol::HeaderBlockLength)
// or of all its bytes. A digest, not a short hash, so that no message can
// be written to pass for another.
#pragma once

#include <cstdint>

#include "ZBytes.h"

struct EMMailDigest {
    uint8_t bytes[16];
};

namespace EMProtocol {

// The digest of a Message-ID: the text from its "<" to its ">", or the
// whole text trimmed when it has none. False, with a zero digest, for none.
bool MessageIdDigest(const char* text, int32_t length, EMMailDigest* out);
EMMailDigest HeaderDigest(const uint8_t* bytes, int64_t length);
EMMailDigest HeaderDigest(const ZBytes& message);
EMMailDigest WholeDigest(const ZBytes& message);
bool SameDigest(const EMMailDigest& a, const EMMailDigest& b);
// A total order, for sorting and binary search.
bool DigestBefore(const EMMailDigest& a, const EMMailDigest& b);

} // namespace EMProtocol
