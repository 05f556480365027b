// Reading glyphs of an opened font: character map, glyph data, outline
// points and horizontal metrics. Nothing here writes the font bytes; every
// read is bounded by the table lengths of the ZFontInfo.
#pragma once

#include "ZFontInfo.h"

#include <cstdint>

struct ZGlyphPoint {
    int16_t x, y; // font units
    uint8_t kind; // kZGlyphStart, kZGlyphOn or kZGlyphControl
};

constexpr uint8_t kZGlyphStart = 0;   // starts a contour
constexpr uint8_t kZGlyphOn = 1;      // a line to this point
constexpr uint8_t kZGlyphControl = 2; // quadratic control; its end is the next record

constexpr int32_t kZFontMaxNesting = 5;         // composite levels below the top glyph
constexpr int32_t kZFontMaxPoints = 65536;      // points of one glyph, components included
constexpr int32_t kZFontComponentBudget = 4096; // components one top-level walk may visit

// The glyph of code point cp; 0 when unmapped.
int32_t ZFontGlyphIndex(const ZFontInfo* font, uint32_t cp);
// Offset of the glyph's bytes in font->data and their length; -1 for an
// empty glyph (such as a space) or one that cannot be located.
int64_t ZFontGlyphLocation(const ZFontInfo* font, int32_t glyph, uint32_t* length);
// The outline of the glyph at composite level `level` (0 for a glyph drawn
// on its own): the number of points, with *out a ZMalloc'ed array the caller
// frees with ZFree. 0 on any failure, *out then null.
int32_t ZFontGlyphPoints(const ZFontInfo* font, int32_t glyph, ZGlyphPoint** out, int32_t level);
// Advance width and left side bearing in font units; both 0 and false when
// the glyph or the tables cannot supply them.
bool ZFontGlyphMetrics(const ZFontInfo* font, int32_t glyph, int32_t* advance, int32_t* lsb);
// The same through ZFontGlyphIndex; 0 and 0 without a font.
bool ZFontCharMetrics(const ZFontInfo* font, uint32_t cp, int32_t* advance, int32_t* lsb);
