// COLR v0 layers composited in CPAL palette 0. Every record read is bounded
// both by the tables' counts and by their recorded lengths.
#include "ZAlloc.h"
#include "ZColourGlyph.h"
#include "ZFontBytes.h"
#include "ZFontRaster.h"

#include <algorithm>

namespace {

// A glyph with more layers is not cut short: ZFontColrLayers answers 0 and the caller gets false.
constexpr int32_t kMaxLayers = 256;

struct Layer {
    // One byte per pixel, w * h of them, held until ZFontColrGlyphRgba frees it.
    uint8_t* coverage;
    int32_t w, h, left, top;
    float bgra[4]; // colour 0..255, alpha 0..1
};

struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
};

void Grow(Box* b, const Layer& l) {
    // The first layer replaces the zeros, which would otherwise pull the box to the origin. A
    // layer at left 10 and 20 wide, then one at left 5 and 10 wide, give 5 to 30.
    if (b->empty) *b = Box{l.left, l.top, l.left + l.w, l.top + l.h, false};
    b->left = std::min(b->left, l.left);
    b->top = std::min(b->top, l.top);
    b->right = std::max(b->right, l.left + l.w);
    b->bottom = std::max(b->bottom, l.top + l.h);
}

// Premultiplied "over" of one layer into the float buffer.
void Composite(float* buffer, const Box& box, const Layer& l) {
    // The box must enclose the layer, as Compose ensures by growing it over all of them first; the
    // pixel index is not checked here.
    int32_t width = box.right - box.left;
    for (int32_t y = 0; y < l.h; y++)
        for (int32_t x = 0; x < l.w; x++) {
            // The layer's effective alpha: full coverage at alpha 0.5 gives 0.5, so a colour value
            // of 200 adds 100 to the buffer.
            float u = l.coverage[y * l.w + x] / 255.0f * l.bgra[3];
            float* p =
                buffer + (int64_t(l.top - box.top + y) * width + (l.left - box.left + x)) * 4;
            for (int32_t i = 0; i < 3; i++)
                p[i] = l.bgra[i] * u + (1 - u) * p[i];
            p[3] = u + (1 - u) * p[3];
        }
}

uint8_t ToByte(float v) {
    // The negated test also sends NaN to 0.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : uint8_t(v + 0.5f);
}

void ToBgra(const float* buffer, int64_t pixels, uint8_t* out) {
    for (int64_t i = 0; i < pixels; i++, buffer += 4, out += 4) {
        float a = buffer[3];
        // Untouched pixels have alpha 0 and must not reach the division below.
        if (!(a > 0)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        // Divides the alpha back out to get straight colour: 100 stored at alpha 0.5 becomes 200
        // again.
        for (int32_t c = 0; c < 3; c++)
            out[c] = ToByte(buffer[c] / a);
        out[3] = ToByte(a * 255);
    }
}

// Rasterises the layers that can be drawn; the count kept.
int32_t RasterLayers(const ZFontInfo* f, const ZColrLayer* in, int32_t n, float scale, Layer* out,
                     bool* foregroundOnly) {
    int32_t kept = 0;
    *foregroundOnly = true;
    for (int32_t i = 0; i < n; i++) {
        Layer l{};
        // Foreground layers keep this opaque black; foregroundOnly tells the caller when nothing
        // else was used.
        uint8_t c[4] = {0, 0, 0, 255};
        if (in[i].palette != kZColrForeground) {
            *foregroundOnly = false;
            // The flag is cleared before this, so a coloured layer that is then skipped still
            // counts as coloured.
            if (!ZFontPaletteColor(f, in[i].palette, c)) continue;
        }
        l.coverage = ZFontRasterizeGlyph(f, scale, scale, in[i].glyph, &l.w, &l.h, &l.left, &l.top);
        if (!l.coverage) continue;
        for (int32_t k = 0; k < 3; k++)
            l.bgra[k] = c[k];
        l.bgra[3] = c[3] / 255.0f;
        out[kept++] = l;
    }
    return kept;
}

bool Compose(const Layer* layers, int32_t n, ZColourImage* out) {
    Box box;
    for (int32_t i = 0; i < n; i++)
        Grow(&box, layers[i]);
    int64_t w = box.right - box.left, h = box.bottom - box.top;
    if (box.empty || w < 1 || h < 1 || w > kZFontMaxBitmapSide || h > kZFontMaxBitmapSide)
        return false;
    // Zeroed, so compositing starts from full transparency.
    auto* buffer = static_cast<float*>(ZCalloc(int32_t(w * h), 4 * sizeof(float)));
    auto* pixels = static_cast<uint8_t*>(ZMalloc(uint64_t(w * h * 4)));
    if (buffer && pixels) {
        // Layers go in the font's order, each over the ones before it.
        for (int32_t i = 0; i < n; i++)
            Composite(buffer, box, layers[i]);
        ToBgra(buffer, w * h, pixels);
        *out = ZColourImage{pixels, int32_t(w), int32_t(h), box.left, box.top};
    } else {
        // Reached when either allocation failed, so pixels may be the one that succeeded.
        ZFree(pixels);
        pixels = nullptr;
    }
    ZFree(buffer);
    return pixels != nullptr;
}

} // namespace

int32_t ZFontColrLayers(const ZFontInfo* font, int32_t glyph, ZColrLayer* layers, int32_t room) {
    if (!font || !font->colr.offset || font->colr.length < 14 || glyph < 0) return 0;
    const uint8_t* t = font->data + font->colr.offset;
    uint64_t length = font->colr.length;
    uint64_t bases = ZFontU16(t + 2), basesAt = ZFontU32(t + 4);
    uint64_t layerCount = ZFontU16(t + 12), layersAt = ZFontU32(t + 8);
    if (!ZFontFits(basesAt, 6 * bases, length)) return 0;
    // The binary search relies on base records sorted by glyph id.
    uint64_t lo = 0, hi = bases;
    while (lo < hi) {
        uint64_t mid = (lo + hi) / 2;
        const uint8_t* r = t + basesAt + 6 * mid;
        int32_t id = ZFontU16(r);
        if (id < glyph)
            lo = mid + 1;
        else if (id > glyph)
            hi = mid;
        else {
            uint64_t first = ZFontU16(r + 2), count = ZFontU16(r + 4);
            // The whole run must lie within the declared layers and fit the caller's room;
            // otherwise nothing is written.
            if (first + count > layerCount || count > uint64_t(room)) return 0;
            if (!ZFontFits(layersAt + 4 * first, 4 * count, length)) return 0;
            for (uint64_t i = 0; i < count; i++) {
                const uint8_t* l = t + layersAt + 4 * (first + i);
                layers[i] = ZColrLayer{ZFontU16(l), ZFontU16(l + 2)};
            }
            return int32_t(count);
        }
    }
    return 0;
}

bool ZFontPaletteColor(const ZFontInfo* font, int32_t index, uint8_t bgra[4]) {
    if (!font || !font->cpal.offset || font->cpal.length < 14 || index < 0) return false;
    const uint8_t* t = font->data + font->cpal.offset;
    uint64_t entries = ZFontU16(t + 2), palettes = ZFontU16(t + 4);
    uint64_t records = ZFontU16(t + 6), recordsAt = ZFontU32(t + 8);
    if (palettes < 1 || uint64_t(index) >= entries) return false;
    // The value at byte 12 is the index of palette 0's first colour record. If it is 10, entry 3
    // is record 13, which lies 52 bytes into the records.
    uint64_t record = uint64_t(ZFontU16(t + 12)) + uint64_t(index);
    if (record >= records || !ZFontFits(recordsAt + 4 * record, 4, font->cpal.length)) return false;
    for (int32_t i = 0; i < 4; i++)
        bgra[i] = t[recordsAt + 4 * record + i];
    return true;
}

bool ZFontColrGlyphRgba(const ZFontInfo* font, int32_t glyph, float scale, ZColourImage* out,
                        bool* foregroundOnly) {
    *out = ZColourImage();
    *foregroundOnly = false;
    ZColrLayer layers[kMaxLayers];
    int32_t n = ZFontColrLayers(font, glyph, layers, kMaxLayers);
    if (n == 0) return false;
    Layer drawn[kMaxLayers];
    int32_t kept = RasterLayers(font, layers, n, scale, drawn, foregroundOnly);
    bool ok = kept > 0 && Compose(drawn, kept, out);
    // The image is a separate buffer, so the coverage bitmaps are freed whether or not composing
    // worked. Skipped layers own none.
    for (int32_t i = 0; i < kept; i++)
        ZFontFreeBitmap(drawn[i].coverage);
    return ok;
}
