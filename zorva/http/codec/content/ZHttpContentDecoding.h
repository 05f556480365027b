// Undoing the Content-Encoding of a response body collected in full.
//
// The codings are undone from the last listed to the first, each on the
// previous step's output, every step bounded by the same maximum (0 means
// no limit). Decoding never fails the request: a body that cannot be fully
// decoded keeps what was decoded so far, and the codings still applied to it
// are reported so the Content-Encoding label keeps describing the bytes.
#pragma once

#include "ZBytes.h"
#include "ZDecodeStatus.h"
#include "ZString.h"

#include <cstdint>

// Coding ids of ZHttpDecodeOne.
enum : int32_t {
    kZHttpCodingGzip = 2,
    kZHttpCodingDeflate = 3,
    kZHttpCodingBrotli = 4,
    kZHttpCodingZstd = 5,
};

// Decodes `body` by the Content-Encoding text `codings` (null or empty: the
// body unchanged). *decoded is set when at least one coding was listed and
// all were undone. When remaining is given it receives the codings still
// applied to the result, in order, joined by ", " (empty when decoded, the
// text unchanged when nothing could be tried). A list of more than 16
// codings is left whole. Recognised: "identity", "gzip", "x-gzip",
// "deflate" (zlib-wrapped or raw), "br" and "zstd", in any letter case.
ZBytes ZHttpDecodeContent(const char* codings, const ZBytes& body, int64_t maxOutput, bool* decoded,
                          ZString* remaining = nullptr);

// One coding by id; any other id gives an empty result, as does a failure.
ZBytes ZHttpDecodeOne(int32_t coding, const ZBytes& input, int64_t maxOutput);
// The same with the reason for a failure (an unknown id is Malformed). An
// empty input decodes to an empty output under every coding.
ZDecodeStatus ZHttpDecodeCoding(int32_t coding, const ZBytes& input, int64_t maxOutput,
                                ZBytes* out);

// The token of `length` bytes, with A-Z folded to a-z, equals the lower-case
// name (and has its length).
bool ZHttpCodingEquals(const char* token, int32_t length, const char* lowerName);
