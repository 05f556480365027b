/*
 * Locates chunks in a RIFF file and reads the picture's kind, size and flags from its header
 * chunk. Lookup by tag and reading at a position both end in ChunkAt, which refuses a chunk whose
 * payload passes the data, so callers may read up to payloadSize bytes without another bounds
 * check. The probes rely on this and compare only payloadSize with what they need. To walk a file,
 * pass each chunk's nextOffset back as the next position.
 */
#include "ZWebpChunks.h"

#include "ZImageEndian.h"

#include <cstring>

namespace {

bool HasRiff(const uint8_t* data) {
    return memcmp(data, "RIFF", 4) == 0 || memcmp(data, "RIFX", 4) == 0;
}

// Chunk at offset whose header is known to be inside the data; false when
// its payload passes the end.
bool ChunkAt(const uint8_t* data, int32_t length, int64_t offset, ZWebpChunk* out) {
    uint32_t size = ZImageLe32(data + offset + 4);
    // 64 bits keep a stored size near 2^32 from wrapping to a small end that would pass the check.
    int64_t end = offset + 8 + int64_t(size);
    if (end > length) return false;
    // The padding byte of an odd chunk is skipped only when it is there.
    int64_t next = end + ((size & 1) && end < length ? 1 : 0);
    // With size 5 at offset 12, the payload runs from 20 to 25 and the next chunk starts at 26, or
    // at 25 if the data stops there.
    memcpy(out->tag, data + offset, 4);
    out->payloadSize = size;
    out->payloadOffset = int32_t(offset + 8);
    out->nextOffset = int32_t(next);
    return true;
}

bool ProbeVp8x(const uint8_t* data, const ZWebpChunk& c, ZWebpHeaderInfo* out) {
    if (c.payloadSize < 10) return false;
    const uint8_t* p = data + c.payloadOffset;
    out->kind = kZWebpExtended;
    out->alpha = (p[0] & 0x10) != 0;
    out->animation = (p[0] & 0x02) != 0;
    out->icc = (p[0] & 0x20) != 0;
    out->exif = (p[0] & 0x08) != 0;
    out->xmp = (p[0] & 0x04) != 0;
    out->width = ZImageLe24(p + 4) + 1;
    out->height = ZImageLe24(p + 7) + 1;
    return true;
}

bool ProbeVp8(const uint8_t* data, const ZWebpChunk& c, ZWebpHeaderInfo* out) {
    if (c.payloadSize < 10) return false;
    const uint8_t* p = data + c.payloadOffset;
    if ((p[0] & 1) != 0) return false; // an interframe
    if (p[3] != 0x9d || p[4] != 0x01 || p[5] != 0x2a) return false;
    // The low 14 bits are the size; the upper two are a scaling hint and are dropped.
    uint32_t w = ZImageLe16(p + 6) & 0x3fff;
    uint32_t h = ZImageLe16(p + 8) & 0x3fff;
    // Unlike the other two kinds, this size is not stored less one, so zero can occur.
    if (w == 0 || h == 0) return false;
    out->kind = kZWebpLossy;
    out->width = w;
    out->height = h;
    return true;
}

// Reads five payload bytes, which the caller has to check for: the signature, then 32 bits holding
// both sizes and the alpha flag.
bool ProbeVp8l(const uint8_t* data, const ZWebpChunk& c, ZWebpHeaderInfo* out) {
    const uint8_t* p = data + c.payloadOffset;
    if (p[0] != 0x2f) return false;
    uint32_t v = ZImageLe32(p + 1);
    if (v >= 0x20000000) return false; // version bits
    out->kind = kZWebpLossless;
    // For example, v = 4899215 is 299 * 16384 + 399, which gives 400 x 300.
    out->width = (v & 0x3fff) + 1;
    out->height = ((v >> 14) & 0x3fff) + 1;
    out->alpha = (v >> 28) & 1;
    return true;
}

} // namespace

bool ZWebpIsWebp(const uint8_t* data, int32_t length) {
    return data && length > 11 && uint32_t(length) <= kZWebpMaxFileBytes && HasRiff(data) &&
           memcmp(data + 8, "WEBP", 4) == 0;
}

bool ZWebpHasRiffMagic(const uint8_t* data, int32_t length) {
    return data && length > 11 && HasRiff(data);
}

bool ZWebpReadRiffHeader(const uint8_t* data, int32_t length, ZWebpRiffHeader* out) {
    if (!out) return false;
    *out = ZWebpRiffHeader();
    if (!ZWebpHasRiffMagic(data, length)) return false;
    bool big = memcmp(data, "RIFX", 4) == 0;
    uint32_t declared = big ? ZImageBe32(data + 4) : ZImageLe32(data + 4);
    // For 100 bytes of data a declared size of 94 still passes and 95 is refused.
    if (int64_t(declared) + 8 > int64_t(length) + 2) return false;
    out->bigEndian = big;
    out->totalSize = uint32_t(uint64_t(declared) + 8);
    memcpy(out->formType, data + 8, 4);
    return true;
}

bool ZWebpFindChunk(const uint8_t* data, int32_t length, const char* tag, ZWebpChunk* out) {
    if (out) *out = ZWebpChunk();
    // The NUL test catches a tag shorter than four characters before memcmp reads it.
    if (!tag || memchr(tag, 0, 4) || !ZWebpHasRiffMagic(data, length)) return false;
    int64_t offset = 12;
    // The bound leaves room for the 8-byte header, which ChunkAt reads unchecked.
    while (offset <= int64_t(length) - 8) {
        ZWebpChunk c;
        if (!ChunkAt(data, length, offset, &c)) return false;
        if (memcmp(c.tag, tag, 4) == 0) {
            if (out) *out = c;
            return true;
        }
        if (c.nextOffset <= offset) return false;
        offset = c.nextOffset;
    }
    return false;
}

bool ZWebpReadChunkAt(const uint8_t* data, int32_t length, int32_t position, ZWebpChunk* out) {
    if (!out) return false;
    *out = ZWebpChunk();
    if (!data || position < 0 || length < 8 || position > length - 8) return false;
    return ChunkAt(data, length, position, out);
}

bool ZWebpProbeHeader(const uint8_t* data, int32_t length, ZWebpHeaderInfo* out) {
    if (!out) return false;
    *out = ZWebpHeaderInfo();
    ZWebpRiffHeader riff;
    if (!ZWebpIsWebp(data, length) || !ZWebpReadRiffHeader(data, length, &riff)) return false;
    ZWebpChunk c;
    bool ok = false;
    // "VP8X" comes first because it describes the whole canvas. If it is present but too short,
    // the probe fails and does not try the others.
    if (ZWebpFindChunk(data, length, "VP8X", &c))
        ok = ProbeVp8x(data, c, out);
    else if (ZWebpFindChunk(data, length, "VP8 ", &c))
        ok = ProbeVp8(data, c, out);
    else if (ZWebpFindChunk(data, length, "VP8L", &c) && c.payloadSize >= 5)
        ok = ProbeVp8l(data, c, out);
    if (!ok) *out = ZWebpHeaderInfo();
    return ok;
}
