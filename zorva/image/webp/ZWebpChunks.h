// The RIFF chunk layer of WebP files: magic checks, the RIFF header, chunk
// lookup and the header probe. Every function works on the caller's bytes,
// keeps no state and clears its output record first.
#pragma once

#include <cstdint>

struct ZWebpChunk {
    uint8_t tag[4] = {};       // as stored
    uint32_t payloadSize = 0;  // as stored
    int32_t payloadOffset = 0; // chunk offset + 8
    int32_t nextOffset = 0;    // where the following chunk starts
};

struct ZWebpRiffHeader {
    uint8_t bigEndian = 0;    // the file starts "RIFX"
    uint32_t totalSize = 0;   // declared size + 8
    uint8_t formType[4] = {}; // the four bytes at offset 8
};

enum ZWebpKind : uint8_t {
    kZWebpNone = 0,
    kZWebpLossy = 1,
    kZWebpLossless = 2,
    kZWebpExtended = 3,
};

struct ZWebpHeaderInfo {
    uint8_t kind = kZWebpNone;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t alpha = 0;
    uint8_t animation = 0;
    uint8_t icc = 0;
    uint8_t exif = 0;
    uint8_t xmp = 0;
};

// Files above this size are refused by every WebP function.
constexpr uint32_t kZWebpMaxFileBytes = 0x40000000;

// 11 < length <= 1 GiB, "RIFF" or "RIFX", and "WEBP" at offset 8.
bool ZWebpIsWebp(const uint8_t* data, int32_t length);
// length > 11 and "RIFF" or "RIFX".
bool ZWebpHasRiffMagic(const uint8_t* data, int32_t length);
// A declared size up to 2 bytes past the data is accepted (some writers
// count a padding byte they never wrote); a smaller one too.
bool ZWebpReadRiffHeader(const uint8_t* data, int32_t length, ZWebpRiffHeader* out);
// First chunk with `tag` (4 characters, no NUL) from offset 12 to the end of
// the data, whatever the declared RIFF size. A null `out` only asks.
bool ZWebpFindChunk(const uint8_t* data, int32_t length, const char* tag, ZWebpChunk* out);
// The whole chunk at `position`; odd sizes skip a padding byte only when it
// is there.
bool ZWebpReadChunkAt(const uint8_t* data, int32_t length, int32_t position, ZWebpChunk* out);
// Kind, size and flags from "VP8X", else "VP8 ", else "VP8L".
bool ZWebpProbeHeader(const uint8_t* data, int32_t length, ZWebpHeaderInfo* out);
