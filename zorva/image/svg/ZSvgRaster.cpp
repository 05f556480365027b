// Pixel work: aliased even-odd fills, soft round strokes, source-over. Every
// pixel test is paid from the canvas budget before it is made.
#include "ZSvg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxCrossings = 256;

bool Usable(float v) {
    return std::isfinite(v) && std::fabs(v) < 1e30f;
}

// An overspent budget stays negative, so later calls fail too; Walk and ZRasterizeSvg read that
// sign to stop and to report failure.
bool Spend(ZSvgCanvas* c, int64_t tests) {
    c->budget -= tests;
    return c->budget >= 0;
}

// A column index of a coordinate already known to be finite.
int32_t Column(float x, int32_t width) {
    // Clamping comes before the cast because converting a float outside the int32_t range is
    // undefined. The results -1 and width + 1 still tell callers that the position is off the
    // canvas.
    if (x < -1) return -1;
    if (x > float(width) + 1) return width + 1;
    return int32_t(x);
}

// Fills one row by sampling at the pixel centres: it collects where the edges cross y = row + 0.5,
// sorts the crossings and paints between each pair.
void FillRow(ZSvgCanvas* c, const ZSvgPoint* pts, int32_t count, int32_t row, ZSvgColor colour) {
    float y = float(row) + 0.5f, xs[kMaxCrossings];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < kMaxCrossings; i++) {
        ZSvgPoint a = pts[i], b = pts[(i + 1) % count];
        // The half-open test counts a vertex lying on the sample line once when the outline passes
        // through it, which keeps the pairs in step. A horizontal edge matches neither half, so
        // b.y - a.y is not zero below.
        if ((a.y < y && y <= b.y) || (b.y < y && y <= a.y))
            xs[n++] = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    std::sort(xs, xs + n);
    for (int32_t i = 0; i + 1 < n; i += 2) {
        // Picks the pixels whose centres lie in the span: crossings 2.0 and 5.0 give columns 2 to
        // 4.
        int32_t x0 = Column(xs[i] + 0.5f, c->width), x1 = Column(xs[i + 1] - 0.5f, c->width);
        if (x1 < 0 || x0 >= c->width) continue;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, c->width - 1);
        if (x0 > x1 || !Spend(c, x1 - x0 + 1)) continue;
        for (int32_t x = x0; x <= x1; x++)
            ZRasterBlendPixel(c, x, row, colour, 1.0f);
    }
}

// Clamping t to 0..1 measures to the nearer end beyond the segment, which makes the round caps. A
// segment shorter than 0.001 counts as a point, avoiding a division by zero.
float DistanceToSegment(float px, float py, float x0, float y0, float x1, float y1) {
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    float t = 0;
    if (std::sqrt(len2) >= 0.001f)
        t = std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f);
    float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void ZRasterBlendPixel(ZSvgCanvas* c, int32_t x, int32_t y, ZSvgColor colour, float coverage) {
    if (x < 0 || y < 0 || x >= c->width || y >= c->height || colour.none || !(coverage > 0)) return;
    uint8_t* p = c->pixels + (int64_t(y) * c->width + x) * 4;
    float a = colour.a / 255.0f * std::min(1.0f, coverage);
    float da = p[3] / 255.0f;
    // Colours are stored unmultiplied, so the weighted sum is divided by the resulting alpha.
    // Opaque 255 at half coverage over opaque 0 gives (0 + 127.5) / 1 + 0.5, stored as 128.
    float out = (1 - a) * da + a;
    if (out <= 0.00001f) return;
    const uint8_t src[3] = {colour.r, colour.g, colour.b};
    for (int32_t i = 0; i < 3; i++)
        p[i] = uint8_t((p[i] * da * (1 - a) + src[i] * a) / out + 0.5f);
    p[3] = uint8_t(out * 255 + 0.5f);
}

void ZRasterFillPolygon(ZSvgCanvas* c, const ZSvgPoint* pts, int32_t count, ZSvgColor colour) {
    if (colour.none || count < 3) return;
    float minY = pts[0].y, maxY = pts[0].y;
    for (int32_t i = 0; i < count; i++) {
        // One unusable point rejects the whole polygon before any pixel changes; Column also
        // relies on this, since NaN would pass both its clamps.
        if (!Usable(pts[i].x) || !Usable(pts[i].y)) return;
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    int32_t first = std::max(0, Column(std::floor(minY), c->height));
    int32_t last = std::min(c->height - 1, Column(std::ceil(maxY), c->height));
    for (int32_t row = first; row <= last; row++) {
        if (!Spend(c, count)) return;
        FillRow(c, pts, count, row, colour);
    }
}

void ZRasterStrokeSegment(ZSvgCanvas* c, float x0, float y0, float x1, float y1, float radius,
                          ZSvgColor colour) {
    if (colour.none || !(radius > 0)) return;
    if (!Usable(x0) || !Usable(y0) || !Usable(x1) || !Usable(y1) || !Usable(radius)) return;
    radius = std::min(radius, float(c->width + c->height));
    // The soft edge reaches 0.5 beyond the radius; the rest of the margin allows for rounding to
    // whole pixels.
    float grow = radius + 1.5f;
    int32_t left = std::max(0, Column(std::min(x0, x1) - grow, c->width));
    int32_t right = std::min(c->width - 1, Column(std::max(x0, x1) + grow, c->width));
    int32_t top = std::max(0, Column(std::min(y0, y1) - grow, c->height));
    int32_t bottom = std::min(c->height - 1, Column(std::max(y0, y1) + grow, c->height));
    if (left > right || top > bottom) return;
    // The whole box is paid for at once, so a segment is drawn completely or not at all.
    if (!Spend(c, int64_t(right - left + 1) * (bottom - top + 1))) return;
    for (int32_t y = top; y <= bottom; y++)
        for (int32_t x = left; x <= right; x++) {
            float d = DistanceToSegment(x + 0.5f, y + 0.5f, x0, y0, x1, y1);
            // Coverage falls from 1 to 0 across one pixel: with radius 2, distance 1.5 gives 1, 2
            // gives 0.5 and 2.5 gives 0.
            ZRasterBlendPixel(c, x, y, colour, radius + 0.5f - d);
        }
}

// The fill goes first so that the stroke lies over its edge. The points and strokeWidth must
// already be in canvas pixels.
void ZSvgDrawOutline(ZSvgCanvas* c, const ZSvgStyle& style, const ZSvgPoint* pts, int32_t count,
                     bool closed, bool fill) {
    if (fill && count >= 3) ZRasterFillPolygon(c, pts, count, style.fill);
    float radius = style.strokeWidth / 2;
    for (int32_t i = 0; i + 1 < count; i++)
        ZRasterStrokeSegment(c, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, radius,
                             style.stroke);
    if (closed && count >= 2)
        ZRasterStrokeSegment(c, pts[count - 1].x, pts[count - 1].y, pts[0].x, pts[0].y, radius,
                             style.stroke);
}

void ZSvgFlushSubpath(ZSvgCanvas* c, const ZSvgStyle& style, ZSvgPoint* points, int32_t* count,
                      bool closed) {
    ZSvgDrawOutline(c, style, points, *count, closed, true);
    *count = 0;
}
