// 4 x 4 supersampled coverage, non-zero winding. Edges are sorted by their
// top once; each sub-scanline keeps the edges that may cross it active, in
// the x order of the last sub-scanline, so the insertion sort has little to
// move. A row counts partial pixels directly and runs of full pixels as
// differences, then looks each count up once.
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
    int32_t edge; // index into the prepared edges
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

// Per row: samples of pixels a span covers in part, and differences that
// add 4 to every pixel of a run a span covers whole.
struct RowCounts {
    uint16_t* partial;
    int16_t* runs; // width + 1 entries
};

void AddSpan(RowCounts* row, float xa, float xb, int32_t subColumns) {
    int32_t m0 = SubColumn(xa, subColumns), m1 = SubColumn(xb, subColumns);
    if (m0 >= m1) return;
    int32_t p0 = m0 >> 2, p1 = (m1 - 1) >> 2;
    if (p0 == p1) {
        row->partial[p0] = uint16_t(row->partial[p0] + (m1 - m0));
        return;
    }
    row->partial[p0] = uint16_t(row->partial[p0] + 4 - (m0 & 3));
    row->partial[p1] = uint16_t(row->partial[p1] + ((m1 - 1) & 3) + 1);
    row->runs[p0 + 1] = int16_t(row->runs[p0 + 1] + 4);
    row->runs[p1] = int16_t(row->runs[p1] - 4);
}

struct Sweep {
    Edge* edges;
    int32_t count;
    int32_t next = 0; // first edge not yet active
    int32_t* active;  // indices of active edges
    int32_t activeCount = 0;
    Crossing* crossings;
};

void SubScanline(Sweep* s, float y, RowCounts* row, int32_t subColumns) {
    while (s->next < s->count && s->edges[s->next].top <= y)
        s->active[s->activeCount++] = s->next++;
    int32_t n = 0;
    for (int32_t i = 0; i < s->activeCount; i++) {
        const Edge& e = s->edges[s->active[i]];
        if (e.bottom <= y) continue;
        s->crossings[n++] = Crossing{e.x + y * e.slope, e.winding, s->active[i]};
    }
    SortCrossings(s->crossings, n);
    s->activeCount = n;
    int32_t sum = 0;
    for (int32_t i = 0; i < n; i++) {
        s->active[i] = s->crossings[i].edge; // next time nearly in order
        sum += s->crossings[i].winding;
        if (sum != 0 && i + 1 < n)
            AddSpan(row, s->crossings[i].x, s->crossings[i + 1].x, subColumns);
    }
}

} // namespace

bool ZFontFillCoverage(const ZGlyphEdge* edges, int32_t count, uint8_t* bitmap, int32_t w,
                       int32_t h) {
    if (!edges || count <= 0 || !bitmap || w < 1 || h < 1) return count <= 0;
    uint64_t bytes = uint64_t(count) * (sizeof(Edge) + sizeof(int32_t) + sizeof(Crossing)) +
                     uint64_t(w) * sizeof(uint16_t) + uint64_t(w + 1) * sizeof(int16_t);
    auto* block = static_cast<uint8_t*>(ZMalloc(bytes));
    if (!block) return false;
    Edge* prepared = reinterpret_cast<Edge*>(block);
    auto* crossings = reinterpret_cast<Crossing*>(prepared + count);
    auto* active = reinterpret_cast<int32_t*>(crossings + count);
    RowCounts counts{reinterpret_cast<uint16_t*>(active + count), nullptr};
    counts.runs = reinterpret_cast<int16_t*>(counts.partial + w);
    Sweep sweep{prepared, PrepareEdges(edges, count, prepared), 0, active, 0, crossings};
    for (int32_t row = 0; row < h; row++) {
        memset(counts.partial, 0, size_t(w) * sizeof(uint16_t));
        memset(counts.runs, 0, size_t(w + 1) * sizeof(int16_t));
        for (int32_t s = 0; s < 4; s++)
            SubScanline(&sweep, float(row * 4 + s) * 0.25f + 0.125f, &counts, 4 * w);
        uint8_t* line = bitmap + int64_t(row) * w;
        int32_t run = 0;
        for (int32_t x = 0; x < w; x++) {
            run += counts.runs[x];
            int32_t n = counts.partial[x] + run;
            line[x] = kCoverage[n > 16 ? 16 : n];
        }
    }
    ZFree(block);
    return true;
}
