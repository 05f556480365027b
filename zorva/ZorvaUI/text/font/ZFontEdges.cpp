// Outline points to straight edges.
#include "ZAlloc.h"
#include "ZFontRaster.h"

#include <cmath>

namespace {

bool Finite(float v) {
    return std::isfinite(v);
}

} // namespace

// The array starts at 256 entries and doubles, which lands exactly on kZFontMaxEdges (65536) after
// eight doublings, so the capacity never passes the limit.
void ZFontAddEdge(ZGlyphEdgeList* list, float x0, float y0, float x1, float y1) {
    // A NaN reaching PrepareEdges would break the ordering by top that its std::sort relies on.
    if (!Finite(x0) || !Finite(y0) || !Finite(x1) || !Finite(y1)) return;
    if (list->count >= kZFontMaxEdges || list->failed) return;
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity ? list->capacity * 2 : 256;
        void* grown = ZRealloc(list->edges, uint64_t(capacity) * sizeof(ZGlyphEdge));
        // list->edges still holds the old block here, so ZFontFreeEdges can release it. Setting
        // failed turns later calls into no-ops and makes the rasteriser give up the glyph.
        if (!grown) {
            list->failed = true;
            return;
        }
        list->edges = static_cast<ZGlyphEdge*>(grown);
        list->capacity = capacity;
    }
    list->edges[list->count++] = ZGlyphEdge{x0, y0, x1, y1};
}

void ZFontFlattenQuad(ZGlyphEdgeList* list, float p0x, float p0y, float cx, float cy, float p1x,
                      float p1y, int32_t depth) {
    for (;;) {
        if (list->count >= kZFontMaxEdges) return;
        // (ex, ey) is four times the gap between the curve's midpoint and the chord's midpoint, so
        // flat < 0.25 accepts a chord less than 1/8 pixel away there. For (0,0), (1,1), (2,0) flat
        // is 4; each half gives exactly 0.25 and splits again, and the quarters give about 0.016,
        // so four edges result.
        float ex = 2 * cx - p0x - p1x, ey = 2 * cy - p0y - p1y;
        float flat = ex * ex + ey * ey;
        // The depth limit caps one curve at 1024 edges. A non-finite flat ends the splitting too,
        // as halving would not make it finite.
        if (!(flat < 0.25f) && depth < 10 && Finite(flat)) {
            float ax = (p0x + cx) / 2, ay = (p0y + cy) / 2;
            float bx = (cx + p1x) / 2, by = (cy + p1y) / 2;
            float mx = (ax + bx) / 2, my = (ay + by) / 2;
            depth++;
            // Only the first half recurses, while the loop goes on with the second. Edges
            // therefore come out in curve order and the stack stays at most ten calls deeper.
            ZFontFlattenQuad(list, p0x, p0y, ax, ay, mx, my, depth);
            p0x = mx, p0y = my, cx = bx, cy = by;
            continue;
        }
        ZFontAddEdge(list, p0x, p0y, p1x, p1y);
        return;
    }
}

void ZFontOutlineToEdges(const ZGlyphPoint* points, int32_t count, float sx, float sy, float ox,
                         float oy, ZGlyphEdgeList* list) {
    float startX = 0, startY = 0, x = 0, y = 0;
    bool open = false;
    for (int32_t i = 0; i < count; i++) {
        const ZGlyphPoint& p = points[i];
        float px = p.x * sx + ox, py = oy - p.y * sy;
        if (p.kind == kZGlyphStart) {
            // A contour is closed only when the next one starts or the points run out, so the last
            // contour needs the same step after the loop.
            if (open) ZFontAddEdge(list, x, y, startX, startY);
            startX = x = px, startY = y = py;
            open = true;
        } else if (p.kind == kZGlyphOn) {
            ZFontAddEdge(list, x, y, px, py);
            x = px, y = py;
        } else if (i + 1 < count && points[i + 1].kind != kZGlyphStart) {
            // A control point never reaches into the next contour: the
            // contour's closing edge takes its place.
            const ZGlyphPoint& e = points[++i];
            float ex = e.x * sx + ox, ey = oy - e.y * sy;
            ZFontFlattenQuad(list, x, y, px, py, ex, ey, 0);
            x = ex, y = ey;
        }
    }
    if (open) ZFontAddEdge(list, x, y, startX, startY);
}

void ZFontFreeEdges(ZGlyphEdgeList* list) {
    ZFree(list->edges);
    *list = ZGlyphEdgeList();
}
