// The outline rasteriser: glyph points to edges in pixel space, then 4 x 4
// supersampled coverage with the non-zero winding rule. Coverage bitmaps are
// one byte per pixel (0 empty, 255 full), rows from the top, ZMalloc'ed and
// owned by the caller (ZFontFreeBitmap).
#pragma once

#include "ZFontGlyphs.h"

#include <cstdint>

struct ZGlyphEdge {
    float x0, y0, x1, y1; // pixels, y down
};

constexpr int32_t kZFontMaxEdges = 65536;
constexpr int32_t kZFontMaxBitmapSide = 4096;

struct ZGlyphEdgeList {
    ZGlyphEdge* edges = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool failed = false; // an allocation failed; the list is incomplete
};

// Appends an edge; non-finite ones and those past kZFontMaxEdges are dropped.
void ZFontAddEdge(ZGlyphEdgeList* list, float x0, float y0, float x1, float y1);
// Flattens the quadratic curve p0-c-p1 into edges by midpoint subdivision.
void ZFontFlattenQuad(ZGlyphEdgeList* list, float p0x, float p0y, float cx, float cy, float p1x,
                      float p1y, int32_t depth);
// Maps each point to (x * sx + ox, oy - y * sy) and adds the closed contours.
void ZFontOutlineToEdges(const ZGlyphPoint* points, int32_t count, float sx, float sy, float ox,
                         float oy, ZGlyphEdgeList* list);
void ZFontFreeEdges(ZGlyphEdgeList* list);
// Writes the coverage of the edges into a w x h bitmap; false when memory fails.
bool ZFontFillCoverage(const ZGlyphEdge* edges, int32_t count, uint8_t* bitmap, int32_t w,
                       int32_t h);

// The glyph's coverage at sx, sy pixels per font unit, with its size and the
// offsets of its top-left corner from the origin (y down). Null for an empty
// glyph, bad scales, a box above 4096 pixels a side or failed memory.
uint8_t* ZFontRasterizeGlyph(const ZFontInfo* font, float sx, float sy, int32_t glyph,
                             int32_t* width, int32_t* height, int32_t* left, int32_t* top);
uint8_t* ZFontRasterizeChar(const ZFontInfo* font, float sx, float sy, uint32_t cp, int32_t* width,
                            int32_t* height, int32_t* left, int32_t* top);
void ZFontFreeBitmap(void* bitmap);
