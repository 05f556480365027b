// Decompression of one strip or tile, and undoing horizontal differencing.
#include "ZInflate.h"
#include "ZLzw.h"
#include "ZTiffFile.h"

#include <cstring>

namespace {

constexpr int64_t kMaxBytes = 0x40000000;

// Uncompressed data longer than the limit is cut; shorter data comes back short, so callers must
// go by the size they get.
ZBytes Prefix(const ZBytes& chunk, int64_t limit) {
    int64_t n = chunk.Size() < limit ? chunk.Size() : limit;
    return ZBytes::FromData(chunk.Data(), uint32_t(n));
}

// Header n 0-127: n + 1 literal bytes; 128: nothing; 129-255: the next byte
// 257 - n times. A run past the chunk or past the limit fails.
ZBytes PackBits(const uint8_t* in, int64_t size, int64_t limit) {
    ZBytes out = ZBytes::WithSize(int32_t(limit), false);
    if (out.Size() != limit) return {};
    uint8_t* o = out.WritableData();
    int64_t at = 0, written = 0;
    while (at < size && written < limit) {
        uint8_t n = in[at++];
        if (n == 128) continue;
        // Header 2 copies three literals; header 254 repeats the next byte 257 - 254 = 3 times.
        int64_t run = n < 128 ? n + 1 : 257 - n;
        if (written + run > limit) return {};
        if (n < 128) {
            if (at + run > size) return {};
            memcpy(o + written, in + at, size_t(run));
            at += run;
        } else {
            if (at >= size) return {};
            memset(o + written, in[at++], size_t(run));
        }
        written += run;
    }
    // Input that ends early still gives a short result, but a chunk holding only 128 headers
    // counts as failed.
    if (written == 0) return {};
    out.Truncate(uint32_t(written));
    return out;
}

} // namespace

ZBytes ZTiffFile::DecodeChunk(const ZBytes& chunk, uint32_t compression, int64_t limit) const {
    // The upper bound keeps limit within int32_t for the narrowing casts in Prefix and PackBits.
    if (chunk.Size() <= 0 || limit <= 0 || limit > kMaxBytes) return {};
    switch (compression) {
    case 0:
    case 1:
        return Prefix(chunk, limit);
    case 5:
        return ZLzwDecodeTiff(chunk.Data(), chunk.Size(), limit);
    case 8:
    case 32946: {
        // An empty zlib result leads to a second try on the same bytes as a raw Deflate stream.
        ZBytes out = ZInflateZlib(chunk.Data(), chunk.Size(), limit);
        if (out.Size() > 0) return out;
        return ZInflateRaw(chunk.Data(), chunk.Size(), limit);
    }
    case 32773:
        return PackBits(chunk.Data(), chunk.Size(), limit);
    default:
        return {};
    }
}

void ZTiffFile::UndoPredictor(uint8_t* buffer, uint32_t columns, uint32_t rows, int64_t rowBytes,
                              uint32_t samples, uint32_t bits, bool bigEndian) {
    if (!buffer || columns < 2) return;
    if (bits == 8) {
        int64_t from = samples, end = int64_t(columns) * samples;
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* row = buffer + y * rowBytes;
            // Must run left to right, because each byte adds the already restored one a pixel
            // earlier. With one sample, 10, 5, 250 becomes 10, 15, 9 (265 modulo 256).
            for (int64_t i = from; i < end; ++i)
                row[i] = uint8_t(row[i] + row[i - samples]);
        }
    } else if (bits == 16) {
        int64_t step = int64_t(samples) * 2, end = int64_t(columns) * step;
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* row = buffer + y * rowBytes;
            for (int64_t i = step; i < end; i += 2) {
                // The sum may need 17 bits, and only the low 16 are stored: 0xFFFF + 2 gives
                // 0x0001. Both reads come before the writes, since the sample is replaced in
                // place.
                uint32_t v = uint32_t(ZTiffRead16(row + i, bigEndian)) +
                             ZTiffRead16(row + i - step, bigEndian);
                row[i + (bigEndian ? 0 : 1)] = uint8_t(v >> 8);
                row[i + (bigEndian ? 1 : 0)] = uint8_t(v);
            }
        }
    }
}
