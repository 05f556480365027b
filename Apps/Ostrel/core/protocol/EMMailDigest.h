// What tells two messages apart: the first 16 bytes of the SHA-256 of a
// message's Message-ID, of its header block (EMProtocol::HeaderBlockLength)
// or of all its bytes. A digest, not a short hash, so that no message can
// be written to pass for another.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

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
// WholeDigest of a file's bytes, read in pieces, and their count; false
// when the file cannot be read whole.
bool FileDigest(const char* path, uint64_t* size, EMMailDigest* out);
bool SameDigest(const EMMailDigest& a, const EMMailDigest& b);
// A total order, for sorting and binary search.
bool DigestBefore(const EMMailDigest& a, const EMMailDigest& b);

// A digest as text: 32 lower-case hex digits.
inline constexpr int32_t kDigestHexLength = 2 * int32_t(sizeof(EMMailDigest));
void AppendDigestHex(ZString& out, const EMMailDigest& digest);
// The digest of the first kDigestHexLength bytes of text; false when any
// of them is no hex digit, or with lowerOnly an upper-case one.
bool ParseDigestHex(const char* text, EMMailDigest* out, bool lowerOnly = false);

} // namespace EMProtocol
