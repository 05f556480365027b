#include "ZVp8lTransform.h"

#include "ZAlloc.h"
#include "ZVp8lPixel.h"

namespace {

void InversePredictor(const ZVp8lTransform& t, int32_t height, uint32_t* p) {
    int32_t w = t.width;
    p[0] = ZVp8lAddPixels(p[0], 0xff000000u);
    for (int32_t x = 1; x < w; x++)
        p[x] = ZVp8lAddPixels(p[x], p[x - 1]);
    for (int32_t y = 1; y < height; y++) {
        uint32_t* row = p + int64_t(y) * w;
        const uint32_t* modes = t.data + int64_t(y >> t.sizeBits) * t.blockColumns;
        row[0] = ZVp8lAddPixels(row[0], row[-w]);
        for (int32_t x = 1; x < w; x++) {
            int32_t mode = int32_t(modes[x >> t.sizeBits] >> 8 & 15);
            uint32_t pred =
                ZVp8lPredict(mode, row[x - 1], row[x - w], row[x - w - 1], row[x - w + 1]);
            row[x] = ZVp8lAddPixels(row[x], pred);
        }
    }
}

int32_t ColourDelta(int8_t t, int8_t c) {
    return (int32_t(t) * int32_t(c)) >> 5;
}

void InverseColour(const ZVp8lTransform& t, int32_t height, uint32_t* p) {
    for (int32_t y = 0; y < height; y++) {
        uint32_t* row = p + int64_t(y) * t.width;
        const uint32_t* blocks = t.data + int64_t(y >> t.sizeBits) * t.blockColumns;
        for (int32_t x = 0; x < t.width; x++) {
            uint32_t e = blocks[x >> t.sizeBits];
            uint32_t v = row[x];
            int8_t green = int8_t(v >> 8);
            int32_t red = int32_t(v >> 16 & 0xff) + ColourDelta(int8_t(e), green);
            red &= 0xff;
            int32_t blue = int32_t(v & 0xff) + ColourDelta(int8_t(e >> 8), green);
            blue += ColourDelta(int8_t(e >> 16), int8_t(red));
            row[x] = (v & 0xff00ff00u) | uint32_t(red) << 16 | uint32_t(blue & 0xff);
        }
    }
}

void AddGreen(int64_t n, uint32_t* p) {
    for (int64_t i = 0; i < n; i++) {
        uint32_t g = p[i] >> 8 & 0xff;
        p[i] = ZVp8lAddPixels(p[i], g << 16 | g);
    }
}

bool ExpandIndexes(const ZVp8lTransform& t, int32_t height, uint32_t** pixels) {
    uint32_t* out = static_cast<uint32_t*>(ZMalloc(uint64_t(t.width) * uint64_t(height) * 4));
    if (!out) return false;
    int32_t bits = t.sizeBits;
    int32_t packedWidth = (t.width + (1 << bits) - 1) >> bits;
    int32_t indexBits = 8 >> bits;
    uint32_t mask = (1u << indexBits) - 1;
    const uint32_t* src = *pixels;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t* in = src + int64_t(y) * packedWidth;
        uint32_t* dst = out + int64_t(y) * t.width;
        for (int32_t x = 0; x < t.width; x++) {
            uint32_t packed = in[x >> bits] >> 8 & 0xff;
            uint32_t index = packed >> ((x & ((1 << bits) - 1)) * indexBits) & mask;
            dst[x] = int32_t(index) < t.paletteSize ? t.data[index] : 0;
        }
    }
    ZFree(*pixels);
    *pixels = out;
    return true;
}

} // namespace

bool ZVp8lInverseTransform(const ZVp8lTransform& t, int32_t height, uint32_t** pixels) {
    switch (t.type) {
    case kZVp8lPredictor:
        InversePredictor(t, height, *pixels);
        return true;
    case kZVp8lColourTransform:
        InverseColour(t, height, *pixels);
        return true;
    case kZVp8lSubtractGreen:
        AddGreen(int64_t(t.width) * height, *pixels);
        return true;
    default:
        return ExpandIndexes(t, height, pixels);
    }
}
