// One-shot Brotli decoding (RFC 7932) of a whole compressed body, with the
// built-in static dictionary and its 121 word transforms. Window sizes of
// 2^10 to 2^24 bytes; the large-window extension is refused. Bytes after the
// last meta-block are ignored.
//
// maxOutput: negative fails, 0 means no limit other than the ZBytes size
// bound, a positive value is the largest output allowed (passing it fails
// the whole call). Every failure gives an empty ZBytes, as does a stream that
// decodes to nothing; ZBrotliDecode tells them apart. Stateless, reentrant.
#pragma once

#include "ZBytes.h"
#include "ZDecodeStatus.h"

#include <cstdint>

// Null data, a length below 1 or a negative maximum fail.
ZBytes ZBrotliDecompress(const void* data, int32_t length, int64_t maxOutput);
ZBytes ZBrotliDecompressBytes(const ZBytes& input, int64_t maxOutput);

// The same with the reason for a failure; *out is the shared empty unless Done.
ZDecodeStatus ZBrotliDecode(const void* data, int32_t length, int64_t maxOutput, ZBytes* out);
