// A small SVG rasteriser for icons and simple drawings: one pass over the
// raw text, not an XML parser. It sizes a canvas from the root tag and draws
// rect, line, circle, ellipse, polygon, polyline and path elements in
// document order, each with its own fill and stroke or the root's. Groups,
// transforms, styles, gradients, text, opacity and arcs are passed over.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// False for null or short data, no root svg tag, a missing output, failed
// memory, or a drawing that needs more pixel tests than one call allows.
// Otherwise RGBA rows from the top, straight alpha, width and height 1-2048.
bool ZRasterizeSvg(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height,
                   ZBytes* pixels);

struct ZSvgColor {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool none = false; // paints nothing
};

// The value of attribute `name` inside [tag, tagEnd): the name must start
// the range or follow whitespace, then =, then a quoted value.
bool ZSvgFindAttribute(const char* tag, const char* tagEnd, const char* name, const char** value,
                       int32_t* valueLength);
// The first number of the attribute, or `fallback` when it is absent or empty.
float ZSvgNumberAttribute(const char* tag, const char* tagEnd, const char* name, float fallback);
// none, #rgb, #rrggbb or a name of the built-in table; anything else gives
// `inherited` unchanged.
ZSvgColor ZSvgParseColor(const char* text, int32_t length, ZSvgColor inherited);
// A path number: separators skipped, sign, digits, fraction; it ends at its
// last digit. 0 when none is there.
float ZSvgReadPathNumber(const char** cursor, const char* end);
// 0-15 for a hex digit, else -1.
int32_t ZHexDigitValue(char c);

// The canvas a drawing paints into, with its share of pixel tests.
struct ZSvgCanvas {
    uint8_t* pixels; // width x height RGBA
    int32_t width, height;
    int64_t budget; // pixel tests left; below 0 the drawing has failed
};
constexpr int64_t kZSvgPixelBudget = int64_t(1) << 26;

struct ZSvgPoint {
    float x, y;
};

struct ZSvgStyle {
    ZSvgColor fill, stroke;
    float strokeWidth; // canvas pixels
};

// Fills (when `fill` and at least 3 points), then strokes each segment, and
// the closing one when `closed`.
void ZSvgDrawOutline(ZSvgCanvas* canvas, const ZSvgStyle& style, const ZSvgPoint* points,
                     int32_t count, bool closed, bool fill);
// One subpath of a path: fill and outline, then the list is emptied.
void ZSvgFlushSubpath(ZSvgCanvas* canvas, const ZSvgStyle& style, ZSvgPoint* points, int32_t* count,
                      bool closed);
// Even-odd scanline fill without anti-aliasing.
void ZRasterFillPolygon(ZSvgCanvas* canvas, const ZSvgPoint* points, int32_t count,
                        ZSvgColor colour);
// A round-capped line of the given radius with a one-pixel soft edge.
void ZRasterStrokeSegment(ZSvgCanvas* canvas, float x0, float y0, float x1, float y1, float radius,
                          ZSvgColor colour);
// Straight-alpha source-over of colour at coverage (0-1) onto one pixel.
void ZRasterBlendPixel(ZSvgCanvas* canvas, int32_t x, int32_t y, ZSvgColor colour, float coverage);
