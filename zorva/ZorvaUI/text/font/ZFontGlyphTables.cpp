// glyf locations through loca, and horizontal metrics.
#include "ZFontBytes.h"
#include "ZFontGlyphs.h"
#include "ZFontPointWalk.h"

// The glyph's bytes run from its own loca entry to the next one, so both entries must lie inside
// loca, and the last glyph needs one entry beyond itself.
int64_t ZFontGlyphLocation(const ZFontInfo* font, int32_t glyph, uint32_t* length) {
    if (length) *length = 0;
    if (!font || glyph < 0 || glyph >= font->glyphCount) return -1;
    if (!font->loca.offset || !font->glyf.offset) return -1;
    const uint8_t* loca = font->data + font->loca.offset;
    uint64_t start, end;
    if (font->locaFormat == 1) {
        if (!ZFontFits(4ull * glyph, 8, font->loca.length)) return -1;
        start = ZFontU32(loca + 4 * glyph);
        end = ZFontU32(loca + 4 * glyph + 4);
    } else if (font->locaFormat == 0) {
        if (!ZFontFits(2ull * glyph, 4, font->loca.length)) return -1;
        // The short format stores offsets halved: an entry of 50 means byte 100 of glyf.
        start = 2ull * ZFontU16(loca + 2 * glyph);
        end = 2ull * ZFontU16(loca + 2 * glyph + 2);
    } else {
        return -1;
    }
    // Equal entries mark a glyph without data. Checking end against glyf also lets callers bound
    // their reads by the returned length alone.
    if (start >= end || end > font->glyf.length) return -1;
    if (length) *length = uint32_t(end - start);
    return int64_t(font->glyf.offset) + int64_t(start);
}

bool ZFontGlyphMetrics(const ZFontInfo* font, int32_t glyph, int32_t* advance, int32_t* lsb) {
    *advance = *lsb = 0;
    // The count of full metric records is the two bytes at 34, so hhea must have at least 36
    // bytes.
    if (!font || font->hhea.length <= 35 || !font->hmtx.offset) return false;
    if (glyph < 0 || glyph >= font->glyphCount) return false;
    uint32_t count = ZFontU16(font->data + font->hhea.offset + 34);
    const uint8_t* hmtx = font->data + font->hmtx.offset;
    if (count < 1) return false;
    // Glyphs past the full records share the last record's advance and have only a bearing of
    // their own in the array that follows. With count 3, glyph 5 takes its advance at byte 8 and
    // its bearing at 4 * 3 + 2 * 2 = 16.
    uint32_t own = uint32_t(glyph) < count ? uint32_t(glyph) : count - 1;
    if (!ZFontFits(4ull * own, 4, font->hmtx.length)) return false;
    *advance = ZFontS16(hmtx + 4 * own);
    if (uint32_t(glyph) < count) {
        *lsb = ZFontS16(hmtx + 4 * own + 2);
        return true;
    }
    uint64_t at = 4ull * count + 2ull * (uint32_t(glyph) - count);
    // A missing bearing stays 0 and the call still succeeds, because the advance is known.
    if (ZFontFits(at, 2, font->hmtx.length)) *lsb = ZFontS16(hmtx + at);
    return true;
}

bool ZFontCharMetrics(const ZFontInfo* font, uint32_t cp, int32_t* advance, int32_t* lsb) {
    *advance = *lsb = 0;
    if (!font) return false;
    return ZFontGlyphMetrics(font, ZFontGlyphIndex(font, cp), advance, lsb);
}

// The sign of the contour count picks the decoder: positive is a simple glyph, negative a
// composite, and zero has no outline.
int32_t ZFontWalkGlyph(ZFontPointWalk* walk, int32_t glyph, ZGlyphPoint** out, int32_t level) {
    *out = nullptr;
    if (level > kZFontMaxNesting) return 0;
    uint32_t length = 0;
    int64_t at = ZFontGlyphLocation(walk->font, glyph, &length);
    if (at < 0 || length < 10) return 0;
    const uint8_t* g = walk->font->data + at;
    int16_t contours = ZFontS16(g);
    if (contours > 0) {
        if (!ZFontFits(10, 2ull * contours, length)) return 0;
        // The last contour's end index plus one is the point count: ends 3 and 7 mean 8 points. It
        // is charged before decoding, so a glyph over the budget costs no allocation.
        walk->pointBudget -= ZFontU16(g + 10 + 2 * (contours - 1)) + 1;
        if (walk->pointBudget < 0) {
            walk->budget = -1; // fails every composite above
            return 0;
        }
        return ZFontSimplePoints(g, length, out);
    }
    if (contours < 0) return ZFontCompositePoints(walk, g, length, glyph, out, level);
    return 0;
}

int32_t ZFontGlyphPoints(const ZFontInfo* font, int32_t glyph, ZGlyphPoint** out, int32_t level) {
    if (!out) return 0;
    *out = nullptr;
    if (!font) return 0;
    // Both budgets start afresh for each call and are shared by the whole walk below it through
    // the pointer.
    ZFontPointWalk walk{font, kZFontComponentBudget, kZFontPointBudget};
    return ZFontWalkGlyph(&walk, glyph, out, level);
}
