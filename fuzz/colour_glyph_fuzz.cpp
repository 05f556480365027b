// The colour glyph readers (CBLC/CBDT, sbix, COLR/CPAL) on arbitrary fonts:
// found PNG bytes lie inside the font, images have the sizes they claim.
#include "ZColourGlyph.h"
#include "ZFontRaster.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Takes over the pixels: they are freed here, so one ZColourImage can serve reader after reader.
// Width and height count only when pixels is set.
void Check(const ZColourImage& img) {
    if (img.pixels && (img.width < 1 || img.height < 1 || img.width > 4096 || img.height > 4096))
        abort();
    ZFontFreeBitmap(img.pixels);
}

bool Inside(const uint8_t* p, uint32_t n, const uint8_t* data, size_t size) {
    return p >= data && p + n <= data + size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte steers the run and the font starts at the second, so two bytes are the least
    // that leave any font.
    if (size < 2 || size > (1 << 20)) return 0;
    ZFontInfo font;
    if (!ZFontOpen(&font, data + 1, size - 1)) return 0;
    // Runs from 1/1024 to 64/1024: a first byte of 64 wraps to 0 and gives 1/1024.
    float scale = float(1 + data[0] % 64) / 1024.0f;
    int32_t glyphs = font.glyphCount < 16 ? font.glyphCount : 16;
    // Goes one index past the clamped count. A font with 5 glyphs is asked for 0 to 5, so the
    // readers also meet an index outside the font.
    for (int32_t g = 0; g < glyphs + 1; g++) {
        ZFontBitmapRef cbdt;
        if (ZFontFindCbdtBitmap(&font, g, data[0], &cbdt) &&
            !Inside(cbdt.png, cbdt.length, data, size))
            abort();
        ZFontSbixRef sbix;
        if (ZFontFindSbixImage(&font, g, data[0], &sbix) &&
            !Inside(sbix.png, sbix.length, data, size))
            abort();
        ZColrLayer layers[16];
        ZFontColrLayers(&font, g, layers, 16);
        uint8_t colour[4];
        ZFontPaletteColor(&font, g, colour);
        ZColourImage img;
        ZFontCbdtGlyphRgba(&font, g, scale, &img);
        Check(img);
        ZFontSbixGlyphRgba(&font, g, scale, 1, &img);
        Check(img);
        bool fg;
        ZFontColrGlyphRgba(&font, g, scale, &img, &fg);
        Check(img);
    }
    return 0;
}
