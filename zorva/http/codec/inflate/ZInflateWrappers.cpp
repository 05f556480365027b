// The raw, zlib and gzip entry points around the DEFLATE core.
#include "ZAlloc.h"
#include "ZInflate.h"
#include "ZInflateCore.h"

#include <cstring>

namespace {

// Each byte is widened to uint32_t before its shift, because a byte promoted to int could overflow
// when shifted by 24.
uint32_t Le32(const uint8_t* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Wants method 8, a window field of at most 7, and both bytes read as a big-endian number to be a
// multiple of 31: 0x78 0x9c gives 30876 = 31 * 996. Flag 0x20 announces a preset dictionary, which
// the entry points here have no way to take, so it is refused.
bool ZlibHeaderOk(const uint8_t* p) {
    uint32_t cmf = p[0], flg = p[1];
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
}

// Skips a zero-terminated field; its terminator must lie before `limit`.
bool SkipString(const uint8_t* p, int32_t limit, int32_t* at) {
    int32_t i = *at;
    while (i < limit && p[i] != 0)
        i++;
    // On failure *at keeps its old value; on success it is at most limit, so the next field can
    // start there.
    if (i >= limit) return false;
    *at = i + 1;
    return true;
}

// Start of the compressed data after a gzip header, or -1.
int32_t GzipDataStart(const uint8_t* p, int32_t length) {
    // Gzip has already required 18 bytes, so these fixed fields need no length check. Flags of 32
    // and above are reserved bits and are refused.
    if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || p[3] >= 32) return -1;
    uint32_t flg = p[3];
    int32_t at = 10;
    if (flg & 4) {
        // 20 is the fixed header (10), the extra field's length (2) and the trailer (8). With
        // length 30, xlen may reach 10, which puts at on 22, where the trailer starts.
        if (length < 20) return -1;
        int32_t xlen = p[10] | int32_t(p[11]) << 8;
        if (xlen > length - 20) return -1;
        at = 12 + xlen;
    }
    // File name, then comment, in the order the format stores them. The limit keeps a zero byte
    // inside the trailer from ending a string.
    if ((flg & 8) && !SkipString(p, length - 8, &at)) return -1;
    if ((flg & 16) && !SkipString(p, length - 8, &at)) return -1;
    if (flg & 2) {
        if (at > length - 10) return -1;
        at += 2; // the header CRC is not checked
    }
    return at > length - 8 ? -1 : at;
}

ZDecodeStatus Zlib(const uint8_t* p, int32_t length, ZDecodeOutput* out) {
    if (length < 6 || !ZlibHeaderOk(p)) return ZDecodeStatus::Malformed;
    int32_t consumed = 0;
    uint32_t adler = 0;
    ZDecodeStatus st =
        ZInflate(p + 2, length - 6, out, &consumed, ZInflateChecksum::Adler32, &adler);
    if (st != ZDecodeStatus::Done) return st;
    // The zlib trailer is big-endian, while both gzip trailer fields are little-endian.
    return adler == Be32(p + length - 4) ? st : ZDecodeStatus::Malformed;
}

ZDecodeStatus Gzip(const uint8_t* p, int32_t length, ZDecodeOutput* out) {
    // The fixed header (10) and the trailer (8) are the least a member can hold.
    if (length < 18) return ZDecodeStatus::Malformed;
    int32_t start = GzipDataStart(p, length);
    if (start < 0) return ZDecodeStatus::Malformed;
    int32_t consumed = 0;
    uint32_t crc = 0;
    ZDecodeStatus st =
        ZInflate(p + start, length - 8 - start, out, &consumed, ZInflateChecksum::Crc32, &crc);
    if (st != ZDecodeStatus::Done) return st;
    // The trailer must follow the compressed data: a second member (even one
    // whose trailer happens to match) is not silently dropped.
    if (consumed != length - 8 - start) return ZDecodeStatus::Malformed;
    if (crc != Le32(p + length - 8) || uint32_t(out->size) != Le32(p + length - 4))
        return ZDecodeStatus::Malformed;
    return st;
}

// Copies `n` bytes of the pieces' concatenation from `at` on.
void PiecesRead(const ZInflatePiece* pieces, int32_t count, int64_t at, uint8_t* dst, int32_t n) {
    // at is kept relative to the current piece: with pieces of 3 and 5 bytes, at = 4 skips the
    // first and becomes 1 in the second. Once copying has begun it restarts at 0 for each piece.
    // If the pieces run out, the rest of dst stays unwritten, so callers check the total first.
    for (int32_t i = 0; i < count && n > 0; i++) {
        int64_t len = pieces[i].length > 0 ? pieces[i].length : 0;
        for (; at < len && n > 0; at++, n--)
            *dst++ = pieces[i].data[at];
        at -= len;
    }
}

// The DEFLATE data of a zlib stream in pieces: the pieces less the header's
// 2 bytes at the front and the trailer's 4 at the back.
void TrimPieces(const ZInflatePiece* pieces, int32_t count, int64_t total, ZInflatePiece* trimmed) {
    int64_t at = 0;
    for (int32_t i = 0; i < count; i++) {
        int64_t len = pieces[i].length > 0 ? pieces[i].length : 0;
        // from and to are offsets within this piece, clamped below so that a piece wholly in the
        // header or trailer becomes empty. Lengths 1, 6, 3 (total 10) keep 0, 4 and 0 bytes: the
        // middle piece starts at stream offset 1, so from = 1 and to = 6 - 1 = 5.
        int64_t from = at < 2 ? 2 - at : 0, to = at + len > total - 4 ? total - 4 - at : len;
        if (from > len) from = len;
        if (to < from) to = from;
        trimmed[i] = {pieces[i].data + from, int32_t(to - from)};
        at += len;
    }
}

} // namespace

// *produced stays 0 unless the whole stream decodes and its checksum matches. The checksum is
// compared only at the end, so done may already have been told of blocks when the call fails.
ZDecodeStatus ZInflateZlibPieces(const ZInflatePiece* pieces, int32_t count, uint8_t* out,
                                 int64_t capacity, int64_t* produced, ZInflateBlockDone done,
                                 void* context) {
    *produced = 0;
    if (!pieces || count < 1 || !out || capacity < 0) return ZDecodeStatus::Malformed;
    // Summed in 64 bits, since several int32_t lengths together can pass the int32_t range.
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++)
        total += pieces[i].length > 0 ? pieces[i].length : 0;
    uint8_t header[2], trailer[4];
    if (total < 6) return ZDecodeStatus::Malformed;
    // Header and trailer may be split across pieces, so they are gathered into local arrays. The
    // total of at least 6 guarantees that both get filled.
    PiecesRead(pieces, count, 0, header, 2);
    PiecesRead(pieces, count, total - 4, trailer, 4);
    if (!ZlibHeaderOk(header)) return ZDecodeStatus::Malformed;
    auto* trimmed = static_cast<ZInflatePiece*>(ZMalloc(uint64_t(count) * sizeof(ZInflatePiece)));
    if (!trimmed) return ZDecodeStatus::OutOfMemory;
    TrimPieces(pieces, count, total, trimmed);
    // The caller's bytes, never grown: capacity and limit are one.
    ZDecodeOutput o{out, capacity, 0, capacity, 0};
    uint32_t adler = 0;
    ZDecodeStatus st =
        ZInflatePieces(trimmed, count, &o, ZInflateChecksum::Adler32, &adler, done, context);
    // Freed before the status is looked at, so success and failure share one release.
    ZFree(trimmed);
    if (st == ZDecodeStatus::Done && adler != Be32(trailer)) st = ZDecodeStatus::Malformed;
    if (st == ZDecodeStatus::Done) *produced = o.size;
    return st;
}

ZDecodeStatus ZInflateDecode(ZInflateWrapper wrapper, const void* data, int32_t length,
                             int64_t maxOutput, ZBytes* result) {
    result->Clear();
    ZDecodeOutput out;
    // ZDecodeOutputCreate runs first but allocates nothing, so this return has no block to free.
    if (!ZDecodeOutputCreate(&out, maxOutput, 0) || !data || length < 1)
        return ZDecodeStatus::Malformed;
    auto p = static_cast<const uint8_t*>(data);
    ZDecodeStatus st = ZDecodeStatus::Malformed;
    int32_t consumed = 0;
    if (wrapper == ZInflateWrapper::Raw)
        st = ZInflate(p, length, &out, &consumed);
    else if (wrapper == ZInflateWrapper::Zlib)
        st = Zlib(p, length, &out);
    else
        st = Gzip(p, length, &out);
    return ZDecodeOutputEnd(&out, st, result);
}

// The status is dropped here and in the zlib and gzip forms: an empty result means either a
// failure or a stream that decodes to nothing. ZInflateDecode tells the two apart.
ZBytes ZInflateRaw(const void* data, int32_t length, int64_t maxOutput) {
    ZBytes out;
    ZInflateDecode(ZInflateWrapper::Raw, data, length, maxOutput, &out);
    return out;
}

ZBytes ZInflateZlib(const void* data, int32_t length, int64_t maxOutput) {
    ZBytes out;
    ZInflateDecode(ZInflateWrapper::Zlib, data, length, maxOutput, &out);
    return out;
}

ZBytes ZInflateGzip(const void* data, int32_t length, int64_t maxOutput) {
    ZBytes out;
    ZInflateDecode(ZInflateWrapper::Gzip, data, length, maxOutput, &out);
    return out;
}

ZBytes ZInflateRawBytes(const ZBytes& input, int64_t maxOutput) {
    return ZInflateRaw(input.Data(), input.Size(), maxOutput);
}

ZBytes ZInflateZlibBytes(const ZBytes& input, int64_t maxOutput) {
    return ZInflateZlib(input.Data(), input.Size(), maxOutput);
}

ZBytes ZInflateGzipBytes(const ZBytes& input, int64_t maxOutput) {
    return ZInflateGzip(input.Data(), input.Size(), maxOutput);
}
