// The outline walk shared by simple and composite glyphs.
#pragma once

#include "ZFontGlyphs.h"

struct ZFontPointWalk {
    const ZFontInfo* font;
    int32_t budget;      // components left for this top-level glyph
    int64_t pointBudget; // simple-glyph points it may still decode
};

// Points a top-level walk may decode in all: a font cannot make one glyph
// decode the same large outline thousands of times.
constexpr int64_t kZFontPointBudget = int64_t(1) << 20;

// The points of `glyph` at `level`; *out ZMalloc'ed, 0 and null on failure.
int32_t ZFontWalkGlyph(ZFontPointWalk* walk, int32_t glyph, ZGlyphPoint** out, int32_t level);
// A simple glyph's data (numberOfContours >= 1) re-emitted as contours.
int32_t ZFontSimplePoints(const uint8_t* g, uint32_t length, ZGlyphPoint** out);
// A composite glyph's components, each walked at level + 1.
int32_t ZFontCompositePoints(ZFontPointWalk* walk, const uint8_t* g, uint32_t length, int32_t glyph,
                             ZGlyphPoint** out, int32_t level);
