// One-shot DEFLATE decoding (RFC 1951) with the zlib (RFC 1950) and gzip
// (RFC 1952) wrappers: a whole compressed buffer in, the whole result out.
//
// maxOutput: negative fails at once, 0 means no limit other than the ZBytes
// size bound, a positive value is the largest output allowed. A stream whose
// output would pass it fails as a whole; the output is never cut short.
// Every failure gives an empty ZBytes, as does a stream that decodes to
// nothing; ZInflateDecode tells the two apart. Stateless and reentrant.
#pragma once

#include "ZBytes.h"
#include "ZDecodeStatus.h"

#include <cstdint>

// A raw DEFLATE stream; bytes after its final block are ignored. Null data,
// a length below 1 give an empty result.
ZBytes ZInflateRaw(const void* data, int32_t length, int64_t maxOutput);
// A zlib stream (at least 6 bytes) whose Adler-32 must match; no preset
// dictionary.
ZBytes ZInflateZlib(const void* data, int32_t length, int64_t maxOutput);
// One gzip member (at least 18 bytes) whose CRC-32 and size must match; the
// trailer must follow the compressed data directly, so a second member fails.
ZBytes ZInflateGzip(const void* data, int32_t length, int64_t maxOutput);

ZBytes ZInflateRawBytes(const ZBytes& input, int64_t maxOutput);
ZBytes ZInflateZlibBytes(const ZBytes& input, int64_t maxOutput);
ZBytes ZInflateGzipBytes(const ZBytes& input, int64_t maxOutput);

// One stretch of a stream stored in pieces.
struct ZInflatePiece {
    const uint8_t* data;
    int32_t length;
};

// Told after each block with the output so far: `produced` bytes are final.
// Later matches still read the 32 KiB before `produced`, which must stay as
// they are; the bytes before them may be rewritten.
typedef void (*ZInflateBlockDone)(void* context, uint8_t* data, int64_t produced);

// A zlib stream stored in consecutive pieces (a PNG's IDAT chunks), read as
// their concatenation: the header in its first 2 bytes, the Adler-32 in its
// last 4, the DEFLATE data between. Decoded into the caller's `capacity`
// bytes at `out`; output past them is TooLarge. *produced: the bytes written
// (meaningful on Done). `done` may be null.
ZDecodeStatus ZInflateZlibPieces(const ZInflatePiece* pieces, int32_t count, uint8_t* out,
                                 int64_t capacity, int64_t* produced,
                                 ZInflateBlockDone done = nullptr, void* context = nullptr);

enum class ZInflateWrapper : int32_t { Raw, Zlib, Gzip };

// The three decoders with the reason for a failure: *out receives the bytes
// on Done and the shared empty otherwise.
ZDecodeStatus ZInflateDecode(ZInflateWrapper wrapper, const void* data, int32_t length,
                             int64_t maxOutput, ZBytes* out);
