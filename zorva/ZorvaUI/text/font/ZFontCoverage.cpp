// 4 x 4 supersampled coverage, non-zero winding. Edges are sorted by their
// top once; each sub-scanline keeps the edges that may cross it active, and
// each pixel row counts its samples before one table lookup.
#include "ZAlloc.h"
#include "ZFontRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint8_t kCoverage[17] = {0,   35,  58,  77,  95,  111, 127, 141, 155,
                               169, 182, 195, 208, 220, 232, 243, 255};

struct Edge {
    float top, bottom; // [top, bottom) in y
    float x, slope;    // x at y = 0 and dx / dy
    int32_t winding;   // +1 running down, -1 up
};

struct Crossing {
    float x;
    int32_t winding;
};

int32_t PrepareEdges(const ZGlyphEdge* in, int32_t count, Edge* out) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const ZGlyphEdge& e = in[i];
        if (e.y0 == e.y1) continue;
        bool down = e.y0 < e.y1;
        float slope = (e.x1 - e.x0) / (e.y1 - e.y0);
        out[n++] =
            Edge{down ? e.y0 : e.y1, down ? e.y1 : e.y0, e.x0 - e.y0 * slope, slope, down ? 1 : -1};
    }
    std::sort(out, out + n, [](const Edge& a, const Edge& b) { return a.top < b.top; });
    return n;
}

void SortCrossings(Crossing* c, int32_t n) {
    for (int32_t i = 1; i < n; i++) {
        Crossing v = c[i];
        int32_t j = i - 1;
        while (j >= 0 && c[j].x > v.x) {
            c[j + 1] = c[j];
            j--;
        }
        c[j + 1] = v;
    }
}

// Sub-column index of x, limited to [0, limit].
int32_t SubColumn(float x, int32_t limit) {
    float m = std::floor(4 * x);
    if (!(m > 0)) return 0;
    return m >= float(limit) ? limit : int32_t(m);
}

void AddSpan(uint16_t* counts, float xa, float xb, int32_t subColumns) {
    int32_t m0 = SubColumn(xa, subColumns), m1 = SubColumn(xb, subColumns);
    if (m0 >= m1) return;
    int32_t p0 = m0 >> 2, p1 = (m1 - 1) >> 2;
    if (p0 == p1) {
        counts[p0] = uint16_t(counts[p0] + (m1 - m0));
        return;
    }
    counts[p0] = uint16_t(counts[p0] + 4 - (m0 & 3));
    for (int32_t p = p0 + 1; p < p1; p++)
        counts[p] = uint16_t(counts[p] + 4);
    counts[p1] = uint16_t(counts[p1] + ((m1 - 1) & 3) + 1);
}

struct Sweep {
    Edge* edges;
    int32_t count;
    int32_t next = 0; // first edge not yet active
    int32_t* active;  // indices of active edges
    int32_t activeCount = 0;
    Crossing* crossings;
};

void SubScanline(Sweep* s, float y, uint16_t* counts, int32_t subColumns) {
    while (s->next < s->count && s->edges[s->next].top <= y)
        s->active[s->activeCount++] = s->next++;
    int32_t n = 0, kept = 0;
    for (int32_t i = 0; i < s->activeCount; i++) {
        const Edge& e = s->edges[s->active[i]];
        if (e.bottom <= y) continue;
        s->active[kept++] = s->active[i];
        s->crossings[n++] = Crossing{e.x + y * e.slope, e.winding};
    }
    s->activeCount = kept;
    SortCrossings(s->crossings, n);
    int32_t sum = 0;
    for (int32_t i = 0; i + 1 < n; i++) {
        sum += s->crossings[i].winding;
        if (sum != 0) AddSpan(counts, s->crossings[i].x, s->crossings[i + 1].x, subColumns);
    }
}

} // namespace

bool ZFontFillCoverage(const ZGlyphEdge* edges, int32_t count, uint8_t* bitmap, int32_t w,
                       int32_t h) {
    if (!edges || count <= 0 || !bitmap || w < 1 || h < 1) return count <= 0;
    uint64_t bytes = uint64_t(count) * (sizeof(Edge) + sizeof(int32_t) + sizeof(Crossing)) +
                     uint64_t(w) * sizeof(uint16_t);
    auto* block = static_cast<uint8_t*>(ZMalloc(bytes));
    if (!block) return false;
    Edge* prepared = reinterpret_cast<Edge*>(block);
    auto* crossings = reinterpret_cast<Crossing*>(prepared + count);
    auto* active = reinterpret_cast<int32_t*>(crossings + count);
    auto* counts = reinterpret_cast<uint16_t*>(active + count);
    Sweep sweep{prepared, PrepareEdges(edges, count, prepared), 0, active, 0, crossings};
    for (int32_t row = 0; row < h; row++) {
        memset(counts, 0, size_t(w) * sizeof(uint16_t));
        for (int32_t s = 0; s < 4; s++)
            SubScanline(&sweep, float(row * 4 + s) * 0.25f + 0.125f, counts, 4 * w);
        uint8_t* line = bitmap + int64_t(row) * w;
        for (int32_t x = 0; x < w; x++)
            line[x] = kCoverage[counts[x] > 16 ? 16 : counts[x]];
    }
    ZFree(block);
    return true;
}
