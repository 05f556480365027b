#include "ZAlloc.h"
#include "ZImageLimits.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lPixel.h"
#include "ZVp8lTransform.h"

namespace {

constexpr int32_t kMaxTransforms = 4;

int32_t IndexBits(int32_t paletteSize) {
    return paletteSize <= 2 ? 3 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 1 : 0;
}

// Each palette entry after the first is stored as a difference.
void AccumulatePalette(uint32_t* p, int32_t n) {
    for (int32_t i = 1; i < n; i++)
        p[i] = ZVp8lAddPixels(p[i], p[i - 1]);
}

// Reads one transform's parameters and data; `width` becomes the width the
// following data is coded at.
bool ReadTransform(ZBitReader* r, int32_t* width, int32_t height, ZVp8lTransform* t) {
    t->type = int32_t(r->ReadBits(2));
    t->width = *width;
    if (t->type == kZVp8lPredictor || t->type == kZVp8lColourTransform) {
        t->sizeBits = int32_t(r->ReadBits(3)) + 2;
        t->blockColumns = ZVp8lCeilShift(*width, t->sizeBits);
        t->blockRows = ZVp8lCeilShift(height, t->sizeBits);
        t->data = ZVp8lDecodeEntropyImage(r, t->blockColumns, t->blockRows, false, nullptr, 0);
        return t->data != nullptr;
    }
    if (t->type == kZVp8lSubtractGreen) return true;
    t->paletteSize = int32_t(r->ReadBits(8)) + 1;
    t->data = ZVp8lDecodeEntropyImage(r, t->paletteSize, 1, false, nullptr, 0);
    if (!t->data) return false;
    AccumulatePalette(t->data, t->paletteSize);
    t->sizeBits = IndexBits(t->paletteSize);
    *width = ZVp8lCeilShift(*width, t->sizeBits);
    return true;
}

} // namespace

uint32_t* ZVp8lDecodeImageStream(ZBitReader* reader, int32_t width, int32_t height,
                                 const uint8_t* payload, int32_t payloadSize) {
    if (!ZImageSizeAllowed(width, height)) return nullptr;
    ZVp8lTransform transforms[kMaxTransforms] = {};
    int32_t count = 0, seen = 0, codedWidth = width;
    bool ok = true;
    while (ok && reader->ReadBits(1)) {
        if (count == kMaxTransforms) {
            ok = false;
            break;
        }
        ZVp8lTransform* t = &transforms[count++];
        ok = ReadTransform(reader, &codedWidth, height, t) && !(seen & (1 << t->type));
        seen |= 1 << t->type;
    }
    uint32_t* pixels = nullptr;
    if (ok)
        pixels = ZVp8lDecodeEntropyImage(reader, codedWidth, height, true, payload, payloadSize);
    ok = ok && pixels;
    for (int32_t i = count - 1; ok && i >= 0; i--)
        ok = ZVp8lInverseTransform(transforms[i], height, &pixels);
    for (int32_t i = 0; i < count; i++)
        ZFree(transforms[i].data);
    if (!ok) {
        ZFree(pixels);
        return nullptr;
    }
    return pixels;
}
