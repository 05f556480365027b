/*
 * Undoes one transform in place on a batch of rows, choosing the row routine by the transform's
 * type. Block data is looked up by picture row, y + r, so a batch may start anywhere in a block.
 * Rows run from top to bottom because the predictor reads the finished row above; the other
 * transforms need only the row itself.
 */
#include "ZVp8lTransform.h"

#include "ZVp8lPixel.h"

#include <emmintrin.h>

namespace {

// Both factors are signed and the product is in 32nds: 16 and 10 give 160 >> 5 = 5, while -1 and 1
// give -1, as the shift rounds down.
int32_t ColourDelta(int8_t t, int8_t c) {
    return (int32_t(t) * int32_t(c)) >> 5;
}

// Pixels x..end-1 with one block's multipliers.
void ColourRun(uint32_t e, uint32_t* row, int32_t x, int32_t end) {
    int8_t greenToRed = int8_t(e), greenToBlue = int8_t(e >> 8), redToBlue = int8_t(e >> 16);
    for (; x < end; x++) {
        uint32_t v = row[x];
        int8_t green = int8_t(v >> 8);
        int32_t red = (int32_t(v >> 16 & 0xff) + ColourDelta(greenToRed, green)) & 0xff;
        int32_t blue = int32_t(v & 0xff) + ColourDelta(greenToBlue, green);
        // Uses the red just restored, not the coded one, so red has to be computed first.
        blue += ColourDelta(redToBlue, int8_t(red));
        row[x] = (v & 0xff00ff00u) | uint32_t(red) << 16 | uint32_t(blue & 0xff);
    }
}

void InverseColourRow(const ZVp8lTransform& t, int32_t y, uint32_t* row) {
    const uint32_t* blocks = t.data + int64_t(y >> t.sizeBits) * t.blockColumns;
    int32_t block = 1 << t.sizeBits;
    for (int32_t x = 0, b = 0; x < t.width; x += block, b++)
        ColourRun(blocks[b], row, x, x + block < t.width ? x + block : t.width);
}

void AddGreenRow(int32_t n, uint32_t* p) {
    int32_t i = 0;
    __m128i low = _mm_set1_epi32(0xff);
    for (; i + 4 <= n; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(p + i);
        __m128i v = _mm_loadu_si128(at);
        __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), low);
        // Green goes into the red and blue bytes only; adding by bytes wraps each channel without
        // a carry into the next.
        _mm_storeu_si128(at, _mm_add_epi8(v, _mm_or_si128(g, _mm_slli_epi32(g, 16))));
    }
    for (; i < n; i++) {
        uint32_t g = p[i] >> 8 & 0xff;
        p[i] = ZVp8lAddPixels(p[i], g << 16 | g);
    }
}

// From the right, so that the packed pixels at the start of the row are
// read before they are written over.
void ExpandIndexesRow(const ZVp8lTransform& t, uint32_t* row) {
    int32_t bits = t.sizeBits;
    int32_t indexBits = 8 >> bits;
    uint32_t mask = (1u << indexBits) - 1;
    for (int32_t x = t.width - 1; x >= 0; x--) {
        // With 2 size bits a pixel holds four 2-bit indexes in its green byte, lowest first: x = 5
        // reads pixel 1 and shifts by 2.
        uint32_t packed = row[x >> bits] >> 8 & 0xff;
        uint32_t index = packed >> ((x & ((1 << bits) - 1)) * indexBits) & mask;
        // An index past the palette gives transparent black.
        row[x] = int32_t(index) < t.paletteSize ? t.data[index] : 0;
    }
}

} // namespace

void ZVp8lInverseRows(const ZVp8lTransform& t, int32_t y, int32_t count, uint32_t* rows,
                      int32_t stride, const uint32_t* above) {
    for (int32_t r = 0; r < count; r++) {
        uint32_t* row = rows + int64_t(r) * stride;
        switch (t.type) {
        case kZVp8lPredictor:
            // Within the batch the row above is already undone in the buffer; only the first row
            // needs the caller's copy.
            ZVp8lPredictRow(t, y + r, row, r == 0 ? above : row - stride);
            break;
        case kZVp8lColourTransform:
            InverseColourRow(t, y + r, row);
            break;
        case kZVp8lSubtractGreen:
            AddGreenRow(t.width, row);
            break;
        default:
            ExpandIndexesRow(t, row);
            break;
        }
    }
}
