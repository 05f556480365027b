#include "ZAlloc.h"
#include "ZImageLimits.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lDistance.h"
#include "ZVp8lFastReader.h"
#include "ZVp8lPixel.h"
#include "ZVp8lPrefixCode.h"

#include <cstring>

namespace {

constexpr int32_t kCodesPerGroup = 5;
constexpr int32_t kAlphabets[kCodesPerGroup] = {256 + 24, 256, 256, 256, 40};

struct Image {
    int32_t width = 0, height = 0;
    int32_t cacheBits = 0;
    uint32_t* cache = nullptr;
    int32_t prefixBits = 0;
    int32_t entropyWidth = 0;
    uint32_t* entropy = nullptr; // group index per block, or null
    int32_t groupCount = 0;
    ZVp8lPrefixCode* groups = nullptr; // kCodesPerGroup per group
    uint32_t* pixels = nullptr;        // the last ringRows rows, row r at r % ringRows
    int32_t ringRows = 0;

    void Destroy(bool keepPixels) {
        for (int64_t i = 0; groups && i < int64_t(groupCount) * kCodesPerGroup; i++)
            groups[i].Destroy();
        ZFree(groups);
        ZFree(cache);
        ZFree(entropy);
        if (!keepPixels) ZFree(pixels);
    }
};

bool ReadCache(ZBitReader* r, Image* im) {
    if (!r->ReadBits(1)) return true;
    im->cacheBits = int32_t(r->ReadBits(4));
    if (im->cacheBits < 1 || im->cacheBits > 11) return false;
    im->cache = static_cast<uint32_t*>(ZCalloc(1 << im->cacheBits, 4));
    return im->cache != nullptr;
}

// Replaces each entropy pixel by its group index; the count is the largest + 1.
bool ReadEntropyImage(ZBitReader* r, Image* im) {
    im->prefixBits = int32_t(r->ReadBits(3)) + 2;
    im->entropyWidth = ZVp8lCeilShift(im->width, im->prefixBits);
    int32_t rows = ZVp8lCeilShift(im->height, im->prefixBits);
    im->entropy = ZVp8lDecodeEntropyImage(r, im->entropyWidth, rows, false, nullptr, 0);
    if (!im->entropy || r->error) return false;
    int64_t n = int64_t(im->entropyWidth) * rows;
    uint32_t most = 0;
    for (int64_t i = 0; i < n; i++) {
        im->entropy[i] = im->entropy[i] >> 8 & 0xffff;
        if (im->entropy[i] > most) most = im->entropy[i];
    }
    im->groupCount = int32_t(most) + 1;
    return im->groupCount <= n;
}

bool ReadGroups(ZBitReader* r, Image* im) {
    int32_t cacheSize = im->cacheBits ? 1 << im->cacheBits : 0;
    // The codes' own memory, counted before any is read.
    int64_t symbolBytes = int64_t(280 + cacheSize + 3 * 256 + 40) * 4;
    int64_t perGroup = int64_t(sizeof(ZVp8lPrefixCode)) * kCodesPerGroup + symbolBytes;
    if (int64_t(im->groupCount) * perGroup > kZVp8lMaxGroupBytes) return false;
    im->groups = static_cast<ZVp8lPrefixCode*>(
        ZCalloc(im->groupCount * kCodesPerGroup, sizeof(ZVp8lPrefixCode)));
    if (!im->groups) return false;
    for (int64_t i = 0; i < int64_t(im->groupCount) * kCodesPerGroup; i++) {
        int32_t alphabet = kAlphabets[i % kCodesPerGroup] + (i % kCodesPerGroup ? 0 : cacheSize);
        if (!ZVp8lReadPrefixCode(&im->groups[i], alphabet, r)) return false;
    }
    return true;
}

// The two readers' symbol and LZ77 value reads, for the one pixel loop.
int32_t ReadSymbolOf(const ZVp8lPrefixCode* code, ZBitReader* r) {
    return ZVp8lReadSymbol(code, r);
}

int32_t ReadSymbolOf(const ZVp8lPrefixCode* code, ZVp8lFastReader* r) {
    return ZVp8lReadSymbolFast(r, code);
}

int32_t Lz77Value(ZBitReader* r, int32_t symbol) {
    if (symbol < 4) return symbol + 1;
    int32_t extra = (symbol - 2) >> 1;
    return ((2 + (symbol & 1)) << extra) + int32_t(r->ReadBits(extra)) + 1;
}

int32_t Lz77Value(ZVp8lFastReader* r, int32_t symbol) {
    return ZVp8lReadLz77ValueFast(r, symbol);
}

void CacheInsert(Image* im, uint32_t pixel) {
    if (im->cache) im->cache[(0x1e35a7bdu * pixel) >> (32 - im->cacheBits)] = pixel;
}

const ZVp8lPrefixCode* GroupAt(const Image* im, int32_t x, int32_t y) {
    if (!im->entropy) return im->groups;
    int64_t at = int64_t(y >> im->prefixBits) * im->entropyWidth + (x >> im->prefixBits);
    return im->groups + int64_t(im->entropy[at]) * kCodesPerGroup;
}

// Finished rows are reported in batches of this many, and at the end.
constexpr int32_t kProgressRows = 16;
// The farthest a back-reference reaches (the largest distance code less
// the 120 short ones) and the longest one.
constexpr int64_t kMaxDistance = (int64_t(1) << 20) - 120;
constexpr int64_t kMaxLength = 4096;

} // namespace

int32_t ZVp8lKeptRows(int32_t width, int32_t height) {
    int64_t rows =
        (kMaxDistance + width - 1) / width + (kMaxLength + width - 1) / width + kProgressRows + 4;
    return rows < height ? int32_t(rows) : height;
}

namespace {

// Copies n pixels from `distance` back, in order, at ring position *at.
// The ring leaves more than kMaxLength pixels between the oldest pixel a
// reference reaches and the newest, so a source past the wrap never meets
// the destination.
void CopyBack(Image* im, int64_t ringSize, int64_t* at, int64_t distance, int64_t n) {
    int64_t from = *at - distance;
    if (from < 0) from += ringSize;
    while (n > 0) {
        int64_t chunk = n;
        if (chunk > ringSize - *at) chunk = ringSize - *at;
        if (chunk > ringSize - from) chunk = ringSize - from;
        uint32_t* dst = im->pixels + *at;
        const uint32_t* src = im->pixels + from;
        if (from < *at && *at - from < chunk) {
            for (int64_t k = 0; k < chunk; k++)
                dst[k] = src[k];
        } else {
            memcpy(dst, src, size_t(chunk) * 4);
        }
        if (im->cache)
            for (int64_t k = 0; k < chunk; k++)
                CacheInsert(im, dst[k]);
        *at += chunk;
        from += chunk;
        if (*at == ringSize) *at = 0;
        if (from == ringSize) from = 0;
        n -= chunk;
    }
}

template <class Reader>
bool DecodePixels(Reader* r, Image* im, const ZVp8lProgress* progress) {
    const int32_t width = im->width, height = im->height;
    const int64_t total = int64_t(width) * height;
    const int64_t ringSize = int64_t(width) * im->ringRows;
    uint32_t* out = im->pixels;
    const int32_t cacheSize = im->cacheBits ? 1 << im->cacheBits : 0;
    // The group changes at block columns; with no entropy image, never.
    const int32_t blockMask = im->entropy ? (1 << im->prefixBits) - 1 : 0;
    int64_t i = 0, at = 0; // the pixel, and its place in the ring
    int32_t x = 0, y = 0, reported = 0;
    const ZVp8lPrefixCode* g = GroupAt(im, 0, 0);
    while (i < total) {
        int32_t s = ReadSymbolOf(&g[0], r);
        if (s < 0 || r->error) return false;
        if (s < 256 || s >= 280) {
            uint32_t px;
            if (s < 256) {
                int32_t red = ReadSymbolOf(&g[1], r);
                int32_t blue = ReadSymbolOf(&g[2], r);
                int32_t alpha = ReadSymbolOf(&g[3], r);
                if (red < 0 || blue < 0 || alpha < 0) return false;
                px =
                    uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(s) << 8 | uint32_t(blue);
            } else {
                int32_t index = s - 280;
                if (index >= cacheSize) return false;
                px = im->cache[index];
            }
            out[at] = px;
            if (++at == ringSize) at = 0;
            i++;
            CacheInsert(im, px);
            if (++x == width) x = 0, y++;
            if (blockMask && (x & blockMask) == 0 && i < total) g = GroupAt(im, x, y);
        } else {
            int64_t length = Lz77Value(r, s - 256);
            int32_t code = ReadSymbolOf(&g[4], r);
            if (code < 0) return false;
            int64_t distance = ZVp8lDistanceFromCode(Lz77Value(r, code), width);
            if (distance > i) return false;
            int64_t n = length < total - i ? length : total - i;
            CopyBack(im, ringSize, &at, distance, n);
            i += n;
            int64_t column = x + n;
            y += int32_t(column / width);
            x = int32_t(column % width);
            if (blockMask && i < total) g = GroupAt(im, x, y);
        }
        if (progress && y - reported >= kProgressRows && i < total) {
            if (!progress->rowsDone(progress->context, out, im->ringRows, y)) return false;
            reported = y;
        }
    }
    // Data that ran out inside the last pixels is a damaged stream.
    if (r->error) return false;
    return !progress || progress->rowsDone(progress->context, out, im->ringRows, height);
}

} // namespace

uint32_t* ZVp8lDecodeEntropyImage(ZBitReader* reader, int32_t width, int32_t height, bool mainImage,
                                  const uint8_t* payload, int32_t payloadSize,
                                  const ZVp8lProgress* progress) {
    if (width <= 0 || height <= 0 || int64_t(width) * height > kZImageMaxPixels) return nullptr;
    ZVp8lBuildDistanceTable();
    Image im;
    im.width = width;
    im.height = height;
    bool ok = ReadCache(reader, &im);
    if (ok && mainImage && reader->ReadBits(1)) {
        ok = ReadEntropyImage(reader, &im);
    } else {
        im.groupCount = 1;
    }
    ok = ok && ReadGroups(reader, &im);
    // A reported image keeps only the rows back-references can reach.
    im.ringRows = progress ? ZVp8lKeptRows(width, height) : height;
    if (ok)
        im.pixels = static_cast<uint32_t*>(ZMalloc(uint64_t(width) * uint64_t(im.ringRows) * 4));
    if (ok && im.pixels && payload) {
        // The main image of a chunk: the fast reader from here to the end.
        ZVp8lFastReader fast;
        fast.StartAt(*reader, payload, payloadSize);
        ok = DecodePixels(&fast, &im, progress);
    } else {
        ok = ok && im.pixels && DecodePixels(reader, &im, progress);
    }
    im.Destroy(ok);
    return ok ? im.pixels : nullptr;
}
