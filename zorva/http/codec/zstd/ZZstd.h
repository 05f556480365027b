// One-shot Zstandard decoding (RFC 8878): every frame of a whole buffer into
// one result. Skippable frames are skipped; dictionaries are not supported;
// the frame content size and the content checksum are checked when present.
// No match reaches into an earlier frame.
//
// maxOutput: negative fails, 0 means no limit other than the ZBytes size
// bound, a positive value is the largest output allowed (passing it fails
// the whole call; nothing is cut short). Every failure gives an empty ZBytes,
// as does a stream that decodes to nothing; ZZstdDecode tells them apart.
// Stateless and reentrant.
#pragma once

#include "ZBytes.h"
#include "ZDecodeStatus.h"

#include <cstdint>

// Null data, a length below 4 or a negative maximum fail.
ZBytes ZZstdDecompress(const void* data, int32_t length, int64_t maxOutput);
ZBytes ZZstdDecompressBytes(const ZBytes& input, int64_t maxOutput);

// The same with the reason for a failure; *out is the shared empty unless Done.
ZDecodeStatus ZZstdDecode(const void* data, int32_t length, int64_t maxOutput, ZBytes* out);

// XXH64 of length bytes with the given seed; a negative length counts as 0.
uint64_t ZXxh64(const void* data, int64_t length, uint64_t seed);
