// A glyph's pixel box from its header, its outline to edges, the coverage.
#include "ZAlloc.h"
#include "ZFontBytes.h"
#include "ZFontRaster.h"

#include <cmath>

namespace {

struct PixelBox {
    int32_t left, top, width, height;
};

// Scales the header's box and rounds it outwards to whole pixels; y flips, so yMax gives the top.
// At 1/64 pixel per unit, x from 100 to 1100 becomes 1.5625 to 17.1875, so left is 1 and width 18
// - 1 = 17.
bool BoxOf(const uint8_t* g, double sx, double sy, PixelBox* box) {
    double xMin = ZFontS16(g + 2), yMin = ZFontS16(g + 4);
    double xMax = ZFontS16(g + 6), yMax = ZFontS16(g + 8);
    if (!(xMin < xMax) || !(yMin < yMax)) return false;
    double l = xMin * sx, t = -yMax * sy, r = xMax * sx, b = -yMin * sy;
    // These limits come before the conversions to int32_t, which would be undefined for values out
    // of range.
    if (l < -32768 || t < -32768 || r > 32768 || b > 32768) return false;
    if (r - l > kZFontMaxBitmapSide || b - t > kZFontMaxBitmapSide) return false;
    double left = std::floor(l), top = std::floor(t);
    double width = std::ceil(r) - left, height = std::ceil(b) - top;
    // Rounding can widen a box that passed the check above: 0.75 to 4096.25 spans 4095.5 pixels
    // but touches 4097 columns.
    if (width < 1 || width > kZFontMaxBitmapSide || height < 1 || height > kZFontMaxBitmapSide)
        return false;
    *box = PixelBox{int32_t(left), int32_t(top), int32_t(width), int32_t(height)};
    return true;
}

uint8_t* Fill(const ZGlyphPoint* points, int32_t count, float sx, float sy, const PixelBox& box) {
    ZGlyphEdgeList edges;
    // Negating the corner moves the box's top-left to pixel (0, 0) of the bitmap. The box comes
    // from the header rather than the points, so an outline may reach past it; ZFontFillCoverage
    // clips that part.
    ZFontOutlineToEdges(points, count, sx, sy, float(-box.left), float(-box.top), &edges);
    uint8_t* bitmap = nullptr;
    // A list that failed to grow lacks edges and would fill wrongly, so it yields no bitmap at
    // all.
    if (!edges.failed && edges.count > 0) {
        bitmap = static_cast<uint8_t*>(ZCalloc(box.height, uint64_t(box.width)));
        if (bitmap && !ZFontFillCoverage(edges.edges, edges.count, bitmap, box.width, box.height)) {
            ZFree(bitmap);
            bitmap = nullptr;
        }
    }
    ZFontFreeEdges(&edges);
    return bitmap;
}

} // namespace

uint8_t* ZFontRasterizeGlyph(const ZFontInfo* font, float sx, float sy, int32_t glyph,
                             int32_t* width, int32_t* height, int32_t* left, int32_t* top) {
    *width = *height = *left = *top = 0;
    // Written as !(sx > 0) so that zero and negative scales both fail.
    if (!font || !std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) return nullptr;
    uint32_t length = 0;
    int64_t at = ZFontGlyphLocation(font, glyph, &length);
    PixelBox box;
    // BoxOf reads up to byte 9 of the glyph without a check of its own, so the length test must
    // come first.
    if (at < 0 || length < 10 || !BoxOf(font->data + at, sx, sy, &box)) return nullptr;
    ZGlyphPoint* points = nullptr;
    int32_t count = ZFontGlyphPoints(font, glyph, &points, 0);
    uint8_t* bitmap = count > 0 ? Fill(points, count, sx, sy, box) : nullptr;
    ZFree(points);
    if (!bitmap) return nullptr;
    *width = box.width, *height = box.height, *left = box.left, *top = box.top;
    return bitmap;
}

uint8_t* ZFontRasterizeChar(const ZFontInfo* font, float sx, float sy, uint32_t cp, int32_t* width,
                            int32_t* height, int32_t* left, int32_t* top) {
    return ZFontRasterizeGlyph(font, sx, sy, ZFontGlyphIndex(font, cp), width, height, left, top);
}

void ZFontFreeBitmap(void* bitmap) {
    ZFree(bitmap);
}
