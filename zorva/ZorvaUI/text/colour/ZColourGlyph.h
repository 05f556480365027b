// Colour glyph images: PNG strikes (CBLC/CBDT and sbix) decoded and scaled,
// and layered COLR glyphs composited in their CPAL colours. Images are four
// bytes a pixel in the order blue, green, red, alpha (straight), rows from
// the top, ZMalloc'ed and owned by the caller (ZFontFreeBitmap). left and top
// place the image's top-left corner relative to the glyph origin, y down.
// Nothing here records errors: null answers let the caller try the next
// format or the outline.
#pragma once

#include "ZFontInfo.h"

#include <cstdint>

struct ZColourImage {
    uint8_t* pixels = nullptr; // BGRA
    int32_t width = 0, height = 0, left = 0, top = 0;
};

// An embedded PNG strike of CBDT.
struct ZFontBitmapRef {
    const uint8_t* png = nullptr;
    uint32_t length = 0;
    int32_t ppem = 0;
    int32_t width = 0, height = 0, bearingX = 0, bearingY = 0;
};

// An sbix glyph's PNG with its origin offsets.
struct ZFontSbixRef {
    const uint8_t* png = nullptr;
    uint32_t length = 0;
    int32_t ppem = 0;
    int32_t originX = 0, originY = 0;
};

struct ZColrLayer {
    uint16_t glyph;
    uint16_t palette; // 0xFFFF: the foreground colour
};
constexpr uint16_t kZColrForeground = 0xFFFF;

// The strike of bitDepth 32 nearest at or above targetPpem (else the
// largest) that holds the glyph, its PNG bytes and metrics.
bool ZFontFindCbdtBitmap(const ZFontInfo* font, int32_t glyph, int32_t targetPpem,
                         ZFontBitmapRef* out);
bool ZFontCbdtGlyphRgba(const ZFontInfo* font, int32_t glyph, float scale, ZColourImage* out);

// The strike nearest at or above targetPpem (else the largest); a dupe is
// followed once.
bool ZFontFindSbixImage(const ZFontInfo* font, int32_t glyph, int32_t targetPpem,
                        ZFontSbixRef* out);
// verticalAdjust: pixels the caller moves sbix images by (fallback fonts).
bool ZFontSbixGlyphRgba(const ZFontInfo* font, int32_t glyph, float scale, float verticalAdjust,
                        ZColourImage* out);

// The layers of a COLR v0 base glyph: how many, written to *layers (room for
// `room`); 0 when the glyph has none or the table cannot hold them.
int32_t ZFontColrLayers(const ZFontInfo* font, int32_t glyph, ZColrLayer* layers, int32_t room);
// Entry i of palette 0, as stored (blue, green, red, alpha).
bool ZFontPaletteColor(const ZFontInfo* font, int32_t index, uint8_t bgra[4]);
// *foregroundOnly: every layer used the foreground colour.
bool ZFontColrGlyphRgba(const ZFontInfo* font, int32_t glyph, float scale, ZColourImage* out,
                        bool* foregroundOnly);

// Decodes PNG bytes and scales them by `scale` (each side at most 2048).
uint8_t* ZFontDecodeGlyphImage(const uint8_t* png, uint32_t length, float scale, int32_t* width,
                               int32_t* height);
// Area-weighted resampling of straight RGBA to BGRA.
void ZResampleBox(const uint8_t* rgba, int32_t sw, int32_t sh, uint8_t* bgra, int32_t dw,
                  int32_t dh);
