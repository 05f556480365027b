// "ALPH" chunks: a raw or lossless-coded alpha plane, then its filter. Rows
// are unfiltered and written into the pixels as they are decoded.
#include "ZAlloc.h"
#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lDistance.h"
#include "ZWebpCodecs.h"

#include <cstring>
#include <emmintrin.h>

namespace {

enum Filter { kNone = 0, kHorizontal = 1, kVertical = 2, kGradient = 3 };

uint8_t Gradient(int32_t left, int32_t above, int32_t aboveLeft) {
    int32_t v = left + above - aboveLeft;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Running byte sums from x on, each added to the byte before: sixteen at
// a time as a prefix sum within the register.
void AddLeft(uint8_t* row, int32_t x, int32_t w) {
    __m128i carry = _mm_set1_epi8(char(row[x - 1]));
    for (; x + 16 <= w; x += 16) {
        __m128i* at = reinterpret_cast<__m128i*>(row + x);
        __m128i v = _mm_loadu_si128(at);
        v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        _mm_storeu_si128(at, v);
        carry = _mm_set1_epi8(char(row[x + 15]));
    }
    for (; x < w; x++)
        row[x] = uint8_t(row[x] + row[x - 1]);
}

// One row in place; `up` is the unfiltered row above, null on the first
// row, which every filter predicts from the left.
void UnfilterRow(int32_t filter, const uint8_t* up, uint8_t* row, int32_t w) {
    if (filter == kNone) return;
    if (!up || filter == kHorizontal) {
        if (up) row[0] = uint8_t(row[0] + up[0]);
        AddLeft(row, 1, w);
        return;
    }
    if (filter == kVertical) {
        int32_t x = 0;
        for (; x + 16 <= w; x += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(row + x);
            __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
            _mm_storeu_si128(at, _mm_add_epi8(_mm_loadu_si128(at), above));
        }
        for (; x < w; x++)
            row[x] = uint8_t(row[x] + up[x]);
        return;
    }
    row[0] = uint8_t(row[0] + up[0]);
    for (int32_t x = 1; x < w; x++)
        row[x] = uint8_t(row[x] + Gradient(row[x - 1], up[x], up[x - 1]));
}

// The green bytes of n ARGB pixels, where the alpha plane is coded.
void TakeGreen(const uint32_t* argb, int32_t n, uint8_t* out) {
    int32_t x = 0;
    __m128i low = _mm_set1_epi32(0xff);
    for (; x + 16 <= n; x += 16) {
        __m128i g[4];
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; k++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + x + 4 * k));
            g[k] = _mm_and_si128(_mm_srli_epi32(v, 8), low);
        }
        __m128i words = _mm_packs_epi32(g[0], g[1]), high = _mm_packs_epi32(g[2], g[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, high));
    }
    for (; x < n; x++)
        out[x] = uint8_t(argb[x] >> 8);
}

// Byte 3 of n RGBA pixels from the alpha bytes, the rest kept.
void WriteAlpha(const uint8_t* alpha, int32_t n, uint8_t* rgba) {
    int32_t x = 0;
    __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00ffffff);
    for (; x + 16 <= n; x += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + x));
        __m128i words[2] = {_mm_unpacklo_epi8(zero, a), _mm_unpackhi_epi8(zero, a)};
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; k++) {
            // Each alpha byte in the top byte of its pixel's 32 bits.
            __m128i top = k & 1 ? _mm_unpackhi_epi16(zero, words[k >> 1])
                                : _mm_unpacklo_epi16(zero, words[k >> 1]);
            __m128i* at = reinterpret_cast<__m128i*>(rgba + 4 * (x + 4 * k));
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), colour), top));
        }
    }
    for (; x < n; x++)
        rgba[4 * x + 3] = alpha[x];
}

// Unfilters rows as they come and writes them into byte 3 of the pixels.
struct AlphaRows {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t filter = kNone;
    uint8_t* buffer = nullptr; // two rows
    uint8_t* above = nullptr;  // the previous row, unfiltered
    uint8_t* row = nullptr;

    bool Allocate() {
        buffer = static_cast<uint8_t*>(ZMalloc(uint64_t(width) * 2));
        above = buffer;
        row = buffer ? buffer + width : nullptr;
        return buffer != nullptr;
    }
    ~AlphaRows() { ZFree(buffer); }

    // `row` holds row y, filtered.
    void Put(int32_t y) {
        UnfilterRow(filter, y == 0 ? nullptr : above, row, width);
        WriteAlpha(row, width, pixels + int64_t(y) * width * 4);
        uint8_t* t = above;
        above = row;
        row = t;
    }

    static bool Take(void* context, const uint32_t* rows, int32_t stride, int32_t first,
                     int32_t end) {
        auto* a = static_cast<AlphaRows*>(context);
        for (int32_t y = first; y < end; y++, rows += stride) {
            TakeGreen(rows, a->width, a->row);
            a->Put(y);
        }
        return true;
    }
};

bool DecodeStream(const uint8_t* data, int32_t size, int32_t w, int32_t h, AlphaRows* rows) {
    ZBitReader r;
    r.Init(data, size, false);
    return ZVp8lDecodeImageStream(&r, w, h, data, size, {&AlphaRows::Take, rows});
}

// A full "VP8L" header of the same size, accepted in front of the stream.
bool HasOwnHeader(const uint8_t* data, int32_t size, int32_t w, int32_t h) {
    if (size <= 5 || data[0] != 0x2f) return false;
    uint32_t v = ZImageLe32(data + 1);
    return int32_t(v & 0x3fff) + 1 == w && int32_t(v >> 14 & 0x3fff) + 1 == h && (v >> 29) == 0;
}

} // namespace

bool ZWebpApplyAlpha(const uint8_t* payload, int32_t size, int32_t width, int32_t height,
                     uint8_t* pixels) {
    ZVp8lBuildDistanceTable();
    if (!payload || !pixels || size <= 0 || !ZImageSizeAllowed(width, height)) return false;
    int32_t compression = payload[0] & 3;
    int32_t filter = payload[0] >> 2 & 3;
    if (compression > 1) return false;
    const uint8_t* data = payload + 1;
    int32_t rest = size - 1;
    if (compression == 0 && rest < int64_t(width) * height) return false;
    if (compression == 1 && rest < 1) return false;
    AlphaRows rows;
    rows.pixels = pixels;
    rows.width = width;
    rows.filter = filter;
    if (!rows.Allocate()) return false;
    if (compression == 0) {
        for (int32_t y = 0; y < height; y++) {
            memcpy(rows.row, data + int64_t(y) * width, size_t(width));
            rows.Put(y);
        }
        return true;
    }
    if (DecodeStream(data, rest, width, height, &rows)) return true;
    return HasOwnHeader(data, rest, width, height) &&
           DecodeStream(data + 5, rest - 5, width, height, &rows);
}
