// The steps of a glyph lookup between the cache and the atlas: which font
// draws a code point, and its image.
#pragma once

#include "ZGlyphEngine.h"

struct ZGlyphSource {
    const ZFontInfo* font = nullptr;
    int32_t glyph = 0;
    float scale = 0;          // pixels per unit of that font
    float verticalAdjust = 0; // sbix only
};

// The font that maps cp, colour fonts first when emoji is asked for; false
// when none does.
bool ZGlyphChooseSource(const ZGlyphEngine* engine, uint32_t cp, bool emoji, ZGlyphSource* out);
// Characters drawn as nothing when no font has them (joiners, selectors, tags).
bool ZGlyphIsInvisible(uint32_t cp);

struct ZGlyphImage {
    uint8_t* coverage = nullptr; // w x h
    uint8_t* colour = nullptr;   // w x h x 4 BGRA, or null
    int32_t width = 0, height = 0, left = 0, top = 0;
};

// sbix, CBDT, COLR, then the outline. False only when memory fails; an
// empty glyph gives true with no pixels.
bool ZGlyphRenderImage(const ZGlyphSource& source, ZGlyphImage* out);
void ZGlyphFreeImage(ZGlyphImage* image);
