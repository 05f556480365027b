// The document walk: the root tag sizes the canvas and gives the default
// style; every shape element after it is drawn with its own attributes over
// the root's. Nothing is inherited from groups or other elements.
#include "ZSvg.h"
#include "ZSvgPath.h"
#include "ZSvgText.h"

#include <cmath>

namespace {

constexpr int32_t kMaxCanvasSide = 2048;
constexpr int32_t kMaxPolyPoints = 256;
constexpr int32_t kEllipsePoints = 48;
constexpr float kPi = 3.14159265358979f;

// Both pointers lead into the source text, which must outlive the tag. Attribute searches stop
// before end, so the ">" is not part of them.
struct Tag {
    const char* start; // the "<"
    const char* end;   // the ">"
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* Find(const char* p, const char* end, char c) {
    while (p < end && *p != c)
        p++;
    return p;
}

// Takes the first "<svg" in any letter case, skipping whatever stands before it. A root tag
// without a ">" fails the whole document.
bool FindRoot(const char* p, const char* end, Tag* root) {
    for (; p + 4 <= end; p++) {
        if (*p != '<' || !ZSvgSameIgnoringCase(p + 1, 3, "svg")) continue;
        const char* close = Find(p, end, '>');
        if (close == end) return false;
        *root = Tag{p, close};
        return true;
    }
    return false;
}

float Attr(const Tag& t, const char* name, float fallback = 0) {
    return ZSvgNumberAttribute(t.start, t.end, name, fallback);
}

// A missing attribute and an unreadable colour both give the inherited colour, while "none"
// replaces it and turns painting off.
ZSvgColor ColorAttr(const Tag& t, const char* name, ZSvgColor inherited) {
    const char* v;
    int32_t n;
    if (!ZSvgFindAttribute(t.start, t.end, name, &v, &n)) return inherited;
    return ZSvgParseColor(v, n, inherited);
}

int32_t CanvasSide(float k, float size) {
    float v = k * size + 0.5f;
    // Written as a negated test so that NaN also gives 1. The upper limit is applied before the
    // cast, which would be undefined for huge values.
    if (!(v >= 1)) return 1;
    return v >= kMaxCanvasSide ? kMaxCanvasSide : int32_t(v);
}

// The canvas size and the mapping from the root's viewBox, width and height.
void SizeCanvas(const Tag& root, int32_t* w, int32_t* h, ZSvgMapping* map) {
    float box[4] = {0, 0, 0, 0};
    const char* v;
    int32_t n;
    if (ZSvgFindAttribute(root.start, root.end, "viewBox", &v, &n)) {
        const char* end = v + n;
        // The loop stops at the first number that cannot be read; the remaining entries stay 0 and
        // take the defaults below.
        for (int32_t i = 0; i < 4 && ZSvgReadNumber(&v, end, &box[i], true); i++) {
        }
    }
    float width = Attr(root, "width"), height = Attr(root, "height");
    float vw = box[2], vh = box[3];
    // The order matters: the view size first borrows from the width and height as written, and
    // only then do missing ones borrow from the view size.
    if (!(vw > 0)) vw = width > 0 ? width : 256;
    if (!(vh > 0)) vh = height > 0 ? height : 256;
    if (!(width > 0)) width = vw;
    if (!(height > 0)) height = vh;
    // Brings the longer side into 256 to 1024 with one factor for both sides: 2000 x 1000 gives k
    // = 0.512 and a canvas of 1024 x 512.
    float m = width > height ? width : height, k = 1;
    if (m > 0 && m < 256)
        k = 256 / m;
    else if (m > 1024)
        k = 1024 / m;
    *w = CanvasSide(k, width);
    *h = CanvasSide(k, height);
    *map = ZSvgMapping{box[0], box[1], float(*w) / vw, float(*h) / vh};
}

// canvas.pixels is borrowed from the buffer that ZRasterizeSvg owns. root.strokeWidth is in user
// units, unlike the width that ElementStyle returns.
struct Drawing {
    ZSvgCanvas canvas;
    ZSvgMapping map;
    ZSvgStyle root;
};

ZSvgStyle ElementStyle(const Drawing& d, const Tag& t) {
    ZSvgStyle s;
    s.fill = ColorAttr(t, "fill", d.root.fill);
    s.stroke = ColorAttr(t, "stroke", d.root.stroke);
    // A stroke has one width even when the axes scale differently, so the mean is used: width 1.5
    // with sx = 2 and sy = 4 becomes 4.5 pixels.
    s.strokeWidth = Attr(t, "stroke-width", d.root.strokeWidth) * (d.map.sx + d.map.sy) / 2;
    return s;
}

void DrawRect(Drawing* d, const Tag& t, const ZSvgStyle& s) {
    float x = Attr(t, "x"), y = Attr(t, "y"), w = Attr(t, "width"), h = Attr(t, "height");
    // The negated tests drop NaN as well as sizes that are missing, zero or negative.
    if (!(w * d->map.sx > 0) || !(h * d->map.sy > 0)) return;
    ZSvgPoint p[4] = {ZSvgMapPoint(d->map, x, y), ZSvgMapPoint(d->map, x + w, y),
                      ZSvgMapPoint(d->map, x + w, y + h), ZSvgMapPoint(d->map, x, y + h)};
    ZSvgDrawOutline(&d->canvas, s, p, 4, true, true);
}

// Draws a polygon of 48 points. The first point is not repeated at the end, because the closed
// outline adds the last edge itself.
void DrawEllipse(Drawing* d, const Tag& t, const ZSvgStyle& s, bool circle) {
    float cx = Attr(t, "cx"), cy = Attr(t, "cy");
    float rx = circle ? Attr(t, "r") : Attr(t, "rx"), ry = circle ? rx : Attr(t, "ry");
    if (!(rx * d->map.sx > 0) || !(ry * d->map.sy > 0)) return;
    ZSvgPoint p[kEllipsePoints];
    for (int32_t i = 0; i < kEllipsePoints; i++) {
        float a = float(i) * 2 * kPi / kEllipsePoints;
        p[i] = ZSvgMapPoint(d->map, cx + std::cos(a) * rx, cy + std::sin(a) * ry);
    }
    ZSvgDrawOutline(&d->canvas, s, p, kEllipsePoints, true, true);
}

void DrawPoly(Drawing* d, const Tag& t, const ZSvgStyle& s, bool polygon) {
    const char* v;
    int32_t n;
    if (!ZSvgFindAttribute(t.start, t.end, "points", &v, &n)) return;
    const char* end = v + n;
    ZSvgPoint p[kMaxPolyPoints];
    int32_t count = 0;
    float x, y;
    // A trailing x without its y is ignored, and reading ends at the first thing that is not a
    // number or after 256 points.
    while (count < kMaxPolyPoints && ZSvgReadNumber(&v, end, &x, true) &&
           ZSvgReadNumber(&v, end, &y, true))
        p[count++] = ZSvgMapPoint(d->map, x, y);
    // Only a polygon of three or more points is filled and closed; a polygon of two falls through
    // to the open line, as a polyline does.
    if (polygon && count >= 3)
        ZSvgDrawOutline(&d->canvas, s, p, count, true, true);
    else if (count >= 2)
        ZSvgDrawOutline(&d->canvas, s, p, count, false, false);
}

void DrawElement(Drawing* d, const Tag& t) {
    const char* name = t.start + 1;
    const char* nameEnd = name;
    // Stopping at "/" lets "<rect/>" match as "rect". A name that matches none of the cases below
    // draws nothing.
    while (nameEnd < t.end && !IsSpace(*nameEnd) && *nameEnd != '/')
        nameEnd++;
    int32_t n = int32_t(nameEnd - name);
    auto is = [&](const char* s) { return ZSvgSameIgnoringCase(name, n, s); };
    ZSvgStyle s = ElementStyle(*d, t);
    if (is("rect")) {
        DrawRect(d, t, s);
    } else if (is("line")) {
        ZSvgPoint a = ZSvgMapPoint(d->map, Attr(t, "x1"), Attr(t, "y1"));
        ZSvgPoint b = ZSvgMapPoint(d->map, Attr(t, "x2"), Attr(t, "y2"));
        ZRasterStrokeSegment(&d->canvas, a.x, a.y, b.x, b.y, s.strokeWidth / 2, s.stroke);
    } else if (is("circle") || is("ellipse")) {
        DrawEllipse(d, t, s, is("circle"));
    } else if (is("polygon") || is("polyline")) {
        DrawPoly(d, t, s, is("polygon"));
    } else if (is("path")) {
        const char* v;
        int32_t len;
        if (ZSvgFindAttribute(t.start, t.end, "d", &v, &len))
            ZSvgDrawPath(&d->canvas, s, d->map, v, v + len);
    }
}

// Visits tags in document order whatever their nesting, so later shapes paint over earlier ones. A
// tag without a ">" ends the walk, and so does an overspent budget.
void Walk(Drawing* d, const char* p, const char* end) {
    while (d->canvas.budget >= 0) {
        p = Find(p, end, '<');
        if (p + 1 >= end) return;
        const char* close = Find(p, end, '>');
        if (close == end) return;
        char next = p[1];
        if (next != '/' && next != '!' && next != '?') DrawElement(d, Tag{p, close});
        p = close + 1;
    }
}

} // namespace

// The three outputs are written only on success. Running out of budget is a failure, and the
// partly drawn canvas is then discarded.
bool ZRasterizeSvg(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height,
                   ZBytes* pixels) {
    if (!data || length < 15 || !width || !height || !pixels) return false;
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + length;
    Tag root;
    if (!FindRoot(text, end, &root)) return false;
    Drawing d;
    int32_t w, h;
    SizeCanvas(root, &w, &h, &d.map);
    // Each side is at most 2048, so the product is at most 16,777,216 and fits int32_t. Zeroed
    // bytes make the background fully transparent.
    ZBytes canvas = ZBytes::Zeroed(w * h * 4);
    if (canvas.IsNull()) return false;
    d.canvas = ZSvgCanvas{canvas.WritableData(), w, h, kZSvgPixelBudget};
    ZSvgColor slate{51, 65, 85, 255, false}, none;
    none.none = true;
    // The root's attributes override these defaults: slate fill, no stroke and a stroke width of
    // 1.5. Elements then fall back to the result.
    d.root.fill = ColorAttr(root, "fill", slate);
    d.root.stroke = ColorAttr(root, "stroke", none);
    d.root.strokeWidth = Attr(root, "stroke-width", 1.5f);
    Walk(&d, root.end + 1, end);
    if (d.canvas.budget < 0) return false;
    *width = w;
    *height = h;
    *pixels = static_cast<ZBytes&&>(canvas);
    return true;
}
