// The outline rasteriser: coverage rules on hand-made edges, the limits of
// the pixel box, and DejaVu Sans against FreeType's unhinted coverage.
#include "ZFontRaster.h"
#include "ZFontGlyphs.h"
#include "ZTestSupport.h"
#include "ZTextTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using ztext::LoadedFont;

// A w x h bitmap filled from closed polygons (pixel coordinates, y down).
std::vector<uint8_t> Fill(const std::vector<std::vector<float>>& polygons, int32_t w, int32_t h) {
    // Joins the points of each polygon into edges, fills the bitmap from those edges and frees
    // them. The expectation on the fill is non-fatal, so the edges are freed and a bitmap of w * h
    // bytes comes back even when it fails.
    ZGlyphEdgeList list;
    for (const auto& p : polygons)
        for (size_t i = 0; i < p.size(); i += 2) {
            // The modulo closes the polygon: with four points (8 floats) the last one, i = 6, gets
            // j = 0 and is joined to the first.
            size_t j = (i + 2) % p.size();
            ZFontAddEdge(&list, p[i], p[i + 1], p[j], p[j + 1]);
        }
    std::vector<uint8_t> bitmap(size_t(w * h));
    EXPECT_TRUE(ZFontFillCoverage(list.edges, list.count, bitmap.data(), w, h));
    ZFontFreeEdges(&list);
    return bitmap;
}

// Each case fills a fresh 4 x 4 bitmap and looks at one pixel. A pixel has 4 x 4 samples: an edge
// at x = 2.5 takes two of the four columns of pixel 2, so 8 samples and 155, and a strip 0.25 high
// takes one row, so 4 samples and 95. The overlap case tells the winding rule from an even-odd
// one, which would leave the doubly covered pixel empty; contours of opposite direction cancel and
// make a hole.
TEST(ZFontFillCoverage, SamplesAndWinding) {
    struct Case {
        const char* what;
        std::vector<std::vector<float>> polygons;
        int32_t x, y;
        uint8_t coverage;
    } cases[] = {
        {"inside a whole-pixel square", {{1, 1, 3, 1, 3, 3, 1, 3}}, 2, 2, 255},
        {"outside it", {{1, 1, 3, 1, 3, 3, 1, 3}}, 0, 0, 0},
        {"beside it", {{1, 1, 3, 1, 3, 3, 1, 3}}, 3, 1, 0},
        {"half covered across", {{1, 1, 2.5f, 1, 2.5f, 3, 1, 3}}, 2, 1, 155},
        {"one sample row", {{0, 0, 4, 0, 4, 0.25f, 0, 0.25f}}, 1, 0, 95},
        {"same direction overlap", {{0, 0, 3, 0, 3, 3, 0, 3}, {1, 1, 4, 1, 4, 4, 1, 4}}, 2, 2, 255},
        {"opposite direction hole", {{0, 0, 4, 0, 4, 4, 0, 4}, {1, 1, 1, 3, 3, 3, 3, 1}}, 2, 2, 0},
        {"outside the hole", {{0, 0, 4, 0, 4, 4, 0, 4}, {1, 1, 1, 3, 3, 3, 3, 1}}, 0, 2, 255},
        {"left of the bitmap clipped", {{-5, 0, 1, 0, 1, 1, -5, 1}}, 0, 0, 255},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Fill(c.polygons, 4, 4);
        EXPECT_EQ(b[size_t(c.y * 4 + c.x)], c.coverage) << c.what;
    }
}

// The curve runs from (0, 0) to (100, 0) with its control point at (50, 100). Then x = 100t and y
// = 200t(1 - t), so every vertex can be checked from its x alone: x = 50 gives y = 50.
TEST(ZFontFlattenQuad, StaysOnTheCurve) {
    ZGlyphEdgeList list;
    ZFontFlattenQuad(&list, 0, 0, 50, 100, 100, 0, 0);
    // Fatal, because the lines below index the first and the last edge.
    ASSERT_GT(list.count, 8);
    // The ends are compared exactly, since a rounded end would leave a gap to the neighbouring
    // edge of a contour.
    EXPECT_EQ(list.edges[0].x0, 0);
    EXPECT_EQ(list.edges[list.count - 1].x1, 100);
    for (int32_t i = 0; i < list.count; i++) {
        // The curve is y = 2x - x^2 / 50 for this control point.
        float x = list.edges[i].x1;
        // Only the vertices are measured, not how far the straight pieces between them stray from
        // the curve.
        EXPECT_NEAR(list.edges[i].y1, 2 * x - x * x / 50, 0.01f);
    }
    ZFontFreeEdges(&list);
    // The list is used again after being freed. The count can only be 0 below if freeing reset it
    // and both edges with a non-finite coordinate were dropped.
    ZFontAddEdge(&list, 0, 0, NAN, 1);
    ZFontAddEdge(&list, 0, 0, INFINITY, 1);
    EXPECT_EQ(list.count, 0);
    ZFontFreeEdges(&list);
}

// Checks the box and the limits on the scale. The box is given from the glyph origin with y down,
// so a square standing on the baseline has a negative top.
TEST(ZFontRasterize, PixelBoxLimits) {
    LoadedFont font;
    ztext::LoadFont(ztext::FixturePath("crafted_composite.ttf"), &font);
    ASSERT_TRUE(font.ok);
    int32_t sq = ztext::CraftedGlyph("sq"), w, h, left, top;
    // The 100-unit square at 0.25: 25 x 25 pixels above the baseline, all full.
    uint8_t* b = ZFontRasterizeGlyph(&font.info, 0.25f, 0.25f, sq, &w, &h, &left, &top);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, -25);
    for (int32_t i = 0; i < 25 * 25; i++)
        EXPECT_EQ(b[i], 255);
    ZFontFreeBitmap(b);
    // 100 units at 40.96 make 4096 pixels, the widest box accepted; the vertical scale of 0.01
    // keeps it one pixel high. At 40.97 the box would need a 4097th column and is refused, with
    // the width set to 0.
    b = ZFontRasterizeGlyph(&font.info, 40.96f, 0.01f, sq, &w, &h, &left, &top);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(w, 4096);
    ZFontFreeBitmap(b);
    EXPECT_EQ(ZFontRasterizeGlyph(&font.info, 40.97f, 0.01f, sq, &w, &h, &left, &top), nullptr);
    EXPECT_EQ(w, 0);
    // Only the horizontal scale is bad here; the vertical one stays at 1.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY})
        EXPECT_EQ(ZFontRasterizeGlyph(&font.info, bad, 1, sq, &w, &h, &left, &top), nullptr);
    int32_t space = ztext::CraftedGlyph("space");
    // A glyph without an outline gives a null bitmap too, so null alone does not mean that the
    // font is broken.
    EXPECT_EQ(ZFontRasterizeGlyph(&font.info, 1, 1, space, &w, &h, &left, &top), nullptr);
    // Only control points: a filled shape with round sides.
    b = ZFontRasterizeGlyph(&font.info, 0.125f, 0.125f, ztext::CraftedGlyph("off"), &w, &h, &left,
                            &top);
    ASSERT_NE(b, nullptr);
    // The shape spans 100 units, 12.5 pixels at 0.125, so pixel (6, 6) lies in its middle and
    // pixel (0, 0) in a corner that the round sides leave empty.
    EXPECT_EQ(b[6 * w + 6], 255);
    EXPECT_EQ(b[0], 0);
    ZFontFreeBitmap(b);
}

// The six integers mirror the 24-byte record header (6 x 4 bytes) in the order of the fixture, and
// ReadFreeType copies them in one go. Their order and type must not change, and coverage has to
// stay behind them.
struct FreeTypeGlyph {
    int32_t glyph, px, left, top, width, height;
    std::vector<uint8_t> coverage;
};

std::vector<FreeTypeGlyph> ReadFreeType() {
    std::string data;
    EXPECT_TRUE(ztest::ReadFile(ztext::FixturePath("dejavu_freetype.bin"), &data));
    std::vector<FreeTypeGlyph> out;
    size_t at = 0;
    // Records lie back to back: a header, then width * height coverage bytes. A 10 x 12 glyph thus
    // puts the next header 24 + 120 = 144 bytes further on.
    while (at + 24 <= data.size()) {
        FreeTypeGlyph g;
        memcpy(&g.glyph, data.data() + at, 24);
        at += 24;
        size_t n = size_t(g.width * g.height);
        g.coverage.assign(data.begin() + long(at), data.begin() + long(at + n));
        at += n;
        out.push_back(g);
    }
    return out;
}

// Our coverage bytes are a curve over 0..16 samples; back to the linear
// share of the pixel for comparing with FreeType's exact area.
int32_t LinearCoverage(uint8_t v) {
    // The index is the number of samples hit, and the table has to match the bytes the rasteriser
    // writes. 155 is entry 8, which becomes 8 * 255 / 16 = 127.
    static const uint8_t curve[17] = {0,   35,  58,  77,  95,  111, 127, 141, 155,
                                      169, 182, 195, 208, 220, 232, 243, 255};
    for (int32_t n = 0; n < 17; n++)
        if (curve[n] == v) return n * 255 / 16;
    ADD_FAILURE() << "coverage " << int(v) << " off the curve";
    return 0;
}

// Exact area coverage against 4 x 4 samples: compared on the union of both
// boxes, placed by their offsets from the origin.
TEST(ZFontRasterize, MatchesFreeType) {
    LoadedFont font;
    ztext::LoadFont(ztext::kDejaVuSans, &font);
    ASSERT_TRUE(font.ok);
    std::vector<FreeTypeGlyph> reference = ReadFreeType();
    // 17 glyphs at each of three sizes; the division by 17 below relies on this count.
    ASSERT_EQ(reference.size(), 51u);
    double sizeMean[3] = {};
    for (const FreeTypeGlyph& ft : reference) {
        // DejaVu Sans has 2048 units per em, so 16 pixels per em is a scale of 1 / 128.
        float scale = float(ft.px) / 2048.0f;
        int32_t w, h, left, top;
        uint8_t* b = ZFontRasterizeGlyph(&font.info, scale, scale, ft.glyph, &w, &h, &left, &top);
        ASSERT_NE(b, nullptr);
        int32_t x0 = std::min(left, ft.left), y0 = std::min(top, ft.top);
        int32_t x1 = std::max(left + w, ft.left + ft.width);
        int32_t y1 = std::max(top + h, ft.top + ft.height);
        double diff = 0, both = 0, either = 0, sdiff = 0;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) {
                // Reads a pixel in the common coordinates and gives 0 outside the bitmap's own
                // box, so a box that is too small or misplaced counts as a difference.
                auto at = [&](const uint8_t* p, int32_t l, int32_t t, int32_t pw, int32_t ph) {
                    int32_t u = x - l, v = y - t;
                    return u >= 0 && v >= 0 && u < pw && v < ph ? p[v * pw + u] : 0;
                };
                int32_t ours = LinearCoverage(uint8_t(at(b, left, top, w, h)));
                int32_t theirs = at(ft.coverage.data(), ft.left, ft.top, ft.width, ft.height);
                diff += std::abs(ours - theirs);
                // The signed sum lets sampling errors in both directions cancel; what remains is
                // an outline that is too heavy, too light or shifted.
                sdiff += ours - theirs;
                // A pixel counts as inside from 128 up. Eight samples give 127 and stay outside,
                // nine give 143 and count.
                both += ours >= 128 && theirs >= 128;
                either += ours >= 128 || theirs >= 128;
            }
        // When neither bitmap has a pixel that counts, the two agree and the ratio is 1 instead of
        // 0 / 0.
        double iou = either ? both / either : 1;
        double mean = diff / ((x1 - x0) * (y1 - y0));
        // Thin stems at 16 pixels show the 4 x 4 sampling most.
        int32_t k = ft.px == 16 ? 0 : ft.px == 32 ? 1 : 2;
        const double minIou[] = {0.7, 0.85, 0.93}, maxMean[] = {20, 12, 7};
        EXPECT_GE(iou, minIou[k]) << "glyph " << ft.glyph << " at " << ft.px;
        EXPECT_LE(mean, maxMean[k]) << "glyph " << ft.glyph << " at " << ft.px;
        EXPECT_LE(std::abs(sdiff / ((x1 - x0) * (y1 - y0))), 5) << "shifted: " << ft.glyph;
        EXPECT_EQ(left, ft.left);
        EXPECT_EQ(top, ft.top);
        sizeMean[k] += mean / 17;
        ZFontFreeBitmap(b);
    }
    // The averages over a size have tighter limits than single glyphs, 14 against 20 at 16 pixels,
    // so a slight loss over many glyphs shows even when each one passes.
    EXPECT_LE(sizeMean[0], 14);
    EXPECT_LE(sizeMean[1], 8);
    EXPECT_LE(sizeMean[2], 5);
}

} // namespace
