// The two LZW decoders: GIF (codes packed from the least significant bit,
// Clear and End derived from the minimum code size) and TIFF (codes packed
// from the most significant bit, 256 Clear, 257 End, one-code-early width
// change). They share one string table.
//
// limit: 0 = none; a stream that would produce more than a positive limit
// fails. A negative limit, null data or an empty input give an empty
// result, as does a code past the next free one. A stream that runs out
// without an End code gives what was decoded so far.
#pragma once

#include "ZBytes.h"

#include <cstdint>

constexpr int32_t kZLzwMaxCodes = 4096;

struct ZLzwStringTable {
    uint16_t prefix[kZLzwMaxCodes]; // 0xFFFF: none (a root)
    uint8_t suffix[kZLzwMaxCodes];
    uint16_t length[kZLzwMaxCodes]; // bytes of each entry's string
    ZBytes out;
    int64_t written;
    int64_t capacity;
    int64_t limit;
};

// Appends the string of `code` to the output, growing it as needed; false
// for an invalid code, a chain that does not end at a root, or the limit.
bool ZLzwEmitString(ZLzwStringTable* table, int32_t code);

// minCodeSize 2..8, else empty. enough > 0: decoding ends once that many
// bytes are out (the string that reaches it is written whole), so codes
// past a frame's last pixel are never read.
ZBytes ZLzwDecodeGif(const uint8_t* data, int32_t length, int32_t minCodeSize, int64_t limit,
                     int64_t enough = 0);
ZBytes ZLzwDecodeTiff(const uint8_t* data, int32_t length, int64_t limit);
