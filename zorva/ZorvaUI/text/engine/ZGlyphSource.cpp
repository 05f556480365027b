/*
 * Turns a code point into pixels in two steps: it picks the font and glyph that draw it, then
 * makes a coverage plane and, for colour glyphs, a BGRA plane. The steps are joined by a
 * ZGlyphSource, which points at a font inside the engine and so must not outlive it. Colour tables
 * are tried before the outline, and their results share one conversion that takes coverage from
 * alpha. The finished image belongs to the caller, who releases it with ZGlyphFreeImage.
 */
#include "ZGlyphSource.h"
#include "ZAlloc.h"
#include "ZColourGlyph.h"
#include "ZFontGlyphs.h"
#include "ZFontRaster.h"

namespace {

bool Try(const ZFontInfo* font, float scale, float adjust, uint32_t cp, ZGlyphSource* out) {
    int32_t glyph = ZFontGlyphIndex(font, cp);
    // Glyph 0 means unmapped; out is left alone so the search can go on.
    if (glyph == 0) return false;
    *out = ZGlyphSource{font, glyph, scale, adjust};
    return true;
}

// The colour image's alpha becomes the coverage; all-foreground COLR
// glyphs keep the coverage only.
bool FromColour(ZColourImage& img, bool keepColour, ZGlyphImage* out) {
    int64_t n = int64_t(img.width) * img.height;
    auto* coverage = static_cast<uint8_t*>(ZMalloc(uint64_t(n)));
    if (!coverage) {
        // This function owns img.pixels from the start: it is freed here, freed below or handed on
        // in out.
        ZFree(img.pixels);
        return false;
    }
    for (int64_t i = 0; i < n; i++)
        coverage[i] = img.pixels[i * 4 + 3];
    // Without a colour plane the glyph is stored just like an outline.
    if (!keepColour) {
        ZFree(img.pixels);
        img.pixels = nullptr;
    }
    *out = ZGlyphImage{coverage, img.pixels, img.width, img.height, img.left, img.top};
    return true;
}

} // namespace

bool ZGlyphIsInvisible(uint32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || (cp >= 0xE0000 && cp <= 0xE007F) ||
           (cp >= 0xE0100 && cp <= 0xE01EF);
}

bool ZGlyphChooseSource(const ZGlyphEngine* e, uint32_t cp, bool emoji, ZGlyphSource* out) {
    // Colour fallbacks come even before the primary font here: an emoji that both map is drawn by
    // the fallback.
    if (emoji)
        for (int32_t i = 0; i < e->fallbackCount; i++) {
            const ZGlyphFallback& f = e->fallbacks[i];
            if (ZFontHasColour(&f.font) && Try(&f.font, f.scale, f.verticalAdjust, cp, out))
                return true;
        }
    if (Try(&e->font, e->fontScale, 0, cp, out)) return true;
    for (int32_t i = 0; i < e->fallbackCount; i++) {
        const ZGlyphFallback& f = e->fallbacks[i];
        if (Try(&f.font, f.scale, f.verticalAdjust, cp, out)) return true;
    }
    return false;
}

bool ZGlyphRenderImage(const ZGlyphSource& s, ZGlyphImage* out) {
    *out = ZGlyphImage();
    ZColourImage img;
    // A strike that is missing or does not decode is no error; the next format is tried, down to
    // the outline.
    if (s.font->sbix.offset && ZFontSbixGlyphRgba(s.font, s.glyph, s.scale, s.verticalAdjust, &img))
        return FromColour(img, true, out);
    if (s.font->cblc.offset && ZFontCbdtGlyphRgba(s.font, s.glyph, s.scale, &img))
        return FromColour(img, true, out);
    bool foregroundOnly = false;
    if (s.font->colr.offset && ZFontColrGlyphRgba(s.font, s.glyph, s.scale, &img, &foregroundOnly))
        return FromColour(img, !foregroundOnly, out);
    // May yield no coverage, as for a space; the result is still true and the glyph is cached as
    // empty.
    out->coverage = ZFontRasterizeGlyph(s.font, s.scale, s.scale, s.glyph, &out->width,
                                        &out->height, &out->left, &out->top);
    return true;
}

void ZGlyphFreeImage(ZGlyphImage* image) {
    ZFree(image->coverage);
    ZFree(image->colour);
    *image = ZGlyphImage();
}
