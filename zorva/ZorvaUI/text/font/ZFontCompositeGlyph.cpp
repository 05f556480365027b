// Composite glyphs: each component's outline, moved (and transformed) into
// place. Components count against the walk's budget, empty ones included.
#include "ZAlloc.h"
#include "ZFontBytes.h"
#include "ZFontPointWalk.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint16_t kArgsWords = 0x0001, kScale = 0x0008, kMore = 0x0020;
constexpr uint16_t kXYScale = 0x0040, kTwoByTwo = 0x0080;
constexpr uint16_t kScaledOffset = 0x0800, kUnscaledOffset = 0x1000;

// A point becomes (a * x + c * y + dx, b * x + d * y + dy); the defaults leave its shape as it is.
struct Component {
    uint16_t flags;
    int32_t glyph;
    int32_t dx, dy;
    double a = 1, b = 0, c = 0, d = 1;
    bool transformed = false;
};

double F2Dot14(const uint8_t* p) {
    // Signed with 14 fraction bits: 0x4000 is 1.0 and 0xC000 is -1.0.
    return ZFontS16(p) / 16384.0;
}

// Reads one component record at g[*at]; false when it does not fit.
bool ReadComponent(const uint8_t* g, uint32_t length, uint32_t* at, Component* c) {
    if (!ZFontFits(*at, 4, length)) return false;
    const uint8_t* p = g + *at;
    c->flags = ZFontU16(p);
    c->glyph = ZFontU16(p + 2);
    uint32_t args = c->flags & kArgsWords ? 4 : 2;
    // If several transform flags are set, the largest form wins. The size must be right even for
    // an unusual record, as it decides where the next one starts.
    uint32_t transform = c->flags & kTwoByTwo  ? 8
                         : c->flags & kXYScale ? 4
                         : c->flags & kScale   ? 2
                                               : 0;
    if (!ZFontFits(*at + 4, args + transform, length)) return false;
    p += 4;
    // Byte arguments are signed, so 0xFE moves by -2.
    c->dx = args == 4 ? ZFontS16(p) : int8_t(p[0]);
    c->dy = args == 4 ? ZFontS16(p + 2) : int8_t(p[1]);
    p += args;
    c->transformed = transform != 0;
    if (transform == 2) c->a = c->d = F2Dot14(p);
    if (transform == 4) c->a = F2Dot14(p), c->d = F2Dot14(p + 2);
    if (transform == 8)
        c->a = F2Dot14(p), c->b = F2Dot14(p + 2), c->c = F2Dot14(p + 4), c->d = F2Dot14(p + 6);
    *at += 4 + args + transform;
    return true;
}

int16_t RoundToUnit(double v) {
    // Negated so that NaN lands here too, instead of reaching the integer conversion.
    if (!(v > -32768.0)) return -32768;
    if (v > 32767.0) return 32767;
    return int16_t(std::round(v));
}

void Place(const Component& c, ZGlyphPoint* p, int32_t count) {
    if (!c.transformed) {
        for (int32_t i = 0; i < count; i++) {
            p[i].x = int16_t(p[i].x + c.dx);
            p[i].y = int16_t(p[i].y + c.dy);
        }
        return;
    }
    double dx = c.dx, dy = c.dy;
    // The offset itself goes through the matrix: at scale 0.5, a dx of 100 moves by 50. If both
    // flags are set, the unscaled one wins.
    if ((c.flags & kScaledOffset) && !(c.flags & kUnscaledOffset)) {
        dx = c.a * c.dx + c.c * c.dy;
        dy = c.b * c.dx + c.d * c.dy;
    }
    for (int32_t i = 0; i < count; i++) {
        double x = p[i].x, y = p[i].y;
        p[i].x = RoundToUnit(c.a * x + c.c * y + dx);
        p[i].y = RoundToUnit(c.b * x + c.d * y + dy);
    }
}

struct PointList {
    ZGlyphPoint* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

bool Append(PointList* list, const ZGlyphPoint* p, int32_t n) {
    // Subtracting from the limit avoids overflow in count + n and caps the composite's total
    // points.
    if (n > kZFontMaxPoints - list->count) return false;
    if (list->count + n > list->capacity) {
        // Doubles from 64, so a need for 150 points allocates 256.
        int32_t capacity = list->capacity ? list->capacity : 64;
        while (capacity < list->count + n)
            capacity *= 2;
        void* grown = ZRealloc(list->items, uint64_t(capacity) * sizeof(ZGlyphPoint));
        // On failure the old block is still in list->items, and the caller frees it.
        if (!grown) return false;
        list->items = static_cast<ZGlyphPoint*>(grown);
        list->capacity = capacity;
    }
    memcpy(list->items + list->count, p, size_t(n) * sizeof(ZGlyphPoint));
    list->count += n;
    return true;
}

} // namespace

int32_t ZFontCompositePoints(ZFontPointWalk* walk, const uint8_t* g, uint32_t length, int32_t glyph,
                             ZGlyphPoint** out, int32_t level) {
    *out = nullptr;
    // A 10-byte glyph header and the 4 bytes that start a component are the least that can be
    // used.
    if (length < 14) return 0;
    PointList list;
    uint32_t at = 10;
    bool more = true, ok = true;
    while (ok && more) {
        Component c;
        // A cut-off record ends the list but leaves ok true, so the components already placed are
        // kept.
        if (!ReadComponent(g, length, &at, &c)) break;
        more = c.flags & kMore;
        // The budget is shared by the whole walk, nested composites included, so it bounds the
        // total work and not just the depth.
        ok = --walk->budget >= 0;
        // A component naming its own glyph is skipped, though it has been charged. Longer cycles
        // run into the budget.
        if (!ok || c.glyph == glyph) continue;
        ZGlyphPoint* part = nullptr;
        int32_t n = ZFontWalkGlyph(walk, c.glyph, &part, level + 1);
        if (n > 0) {
            Place(c, part, n);
            // Append copies the points, so part is freed below in either case.
            ok = Append(&list, part, n);
        }
        ZFree(part);
        // A nested walk may have used up the budget. The composite is then dropped whole rather
        // than drawn with pieces missing.
        ok = ok && walk->budget >= 0;
    }
    if (!ok || list.count == 0) {
        ZFree(list.items);
        return 0;
    }
    *out = list.items;
    // The caller frees the points.
    return list.count;
}
