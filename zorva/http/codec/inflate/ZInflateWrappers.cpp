// The raw, zlib and gzip entry points around the DEFLATE core.
#include "ZInflate.h"
#include "ZInflateCore.h"

namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool ZlibHeaderOk(const uint8_t* p) {
    uint32_t cmf = p[0], flg = p[1];
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
}

// Skips a zero-terminated field; its terminator must lie before `limit`.
bool SkipString(const uint8_t* p, int32_t limit, int32_t* at) {
    int32_t i = *at;
    while (i < limit && p[i] != 0)
        i++;
    if (i >= limit) return false;
    *at = i + 1;
    return true;
}

// Start of the compressed data after a gzip header, or -1.
int32_t GzipDataStart(const uint8_t* p, int32_t length) {
    if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || p[3] >= 32) return -1;
    uint32_t flg = p[3];
    int32_t at = 10;
    if (flg & 4) {
        if (length < 20) return -1;
        int32_t xlen = p[10] | int32_t(p[11]) << 8;
        if (xlen > length - 20) return -1;
        at = 12 + xlen;
    }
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
    return adler == Be32(p + length - 4) ? st : ZDecodeStatus::Malformed;
}

ZDecodeStatus Gzip(const uint8_t* p, int32_t length, ZDecodeOutput* out) {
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

} // namespace

ZDecodeStatus ZInflateDecode(ZInflateWrapper wrapper, const void* data, int32_t length,
                             int64_t maxOutput, ZBytes* result) {
    result->Clear();
    ZDecodeOutput out;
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
