// The font opener, character map, glyph points, metrics and the outline
// rasteriser on arbitrary bytes. Scales stay small so that boxes stay small.
#include "ZAlloc.h"
#include "ZFontGlyphs.h"
#include "ZFontRaster.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    ZFontInfo font;
    if (!ZFontOpen(&font, data + 1, size - 1)) return 0;
    // Between 1/8192 and 32/8192, which is 1/256 of a pixel per font unit.
    float scale = float(1 + data[0] % 32) / 8192.0f;
    ZFontUnitsPerEm(&font);
    // The last code point comes from the input: a first byte of 0xAB asks for 0xAB00. Index 0 is
    // accepted, a negative one is not.
    for (uint32_t cp : {0x20u, 0x41u, 0xE9u, 0x4E2Du, 0x1F600u, uint32_t(data[0]) << 8})
        if (ZFontGlyphIndex(&font, cp) < 0) abort();
    int32_t glyphs = font.glyphCount < 64 ? font.glyphCount : 64;
    for (int32_t g = 0; g < glyphs; g++) {
        ZGlyphPoint* points = nullptr;
        int32_t n = ZFontGlyphPoints(&font, g, &points, 0);
        // A point array must come back exactly when the count is positive, so a zero or negative
        // count has to leave the pointer null.
        if ((n > 0) != (points != nullptr) || n > kZFontMaxPoints) abort();
        ZFree(points);
        int32_t advance, lsb, w, h, left, top;
        ZFontGlyphMetrics(&font, g, &advance, &lsb);
        uint8_t* b = ZFontRasterizeGlyph(&font, scale, scale, g, &w, &h, &left, &top);
        // No bitmap is a valid result. The sizes are tested only behind b, since they start out
        // uninitialised here.
        if (b && (w < 1 || h < 1 || w > 4096 || h > 4096)) abort();
        ZFontFreeBitmap(b);
    }
    return 0;
}
