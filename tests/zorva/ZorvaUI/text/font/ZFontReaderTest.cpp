// The font reader against fontTools: character maps, metrics and outline
// points of DejaVu Sans and Liberation Sans, then crafted fonts for the
// character map formats and the composite glyph rules.
#include "ZAlloc.h"
#include "ZFontGlyphs.h"
#include "ZTestSupport.h"
#include "ZTextTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using ztext::CraftedGlyph;
using ztext::LoadedFont;

// Writes an outline as "x,y,kind" items parted by spaces, the form used by the fixtures and the
// expected strings below. In those strings kind 0 opens the contour and 2 marks a control point.
// The level is the nesting depth at which decoding starts, which lets a test begin as if already
// inside composites. No points give an empty string.
std::string PointsText(const ZFontInfo* font, int32_t glyph, int32_t level = 0) {
    ZGlyphPoint* p = nullptr;
    int32_t n = ZFontGlyphPoints(font, glyph, &p, level);
    std::string s;
    for (int32_t i = 0; i < n; i++)
        s += (i ? " " : "") + std::to_string(p[i].x) + "," + std::to_string(p[i].y) + "," +
             std::to_string(p[i].kind);
    ZFree(p);
    return s;
}

// The pair holds the path of the font and the name of the fixture with its expected values.
class ZFontReference : public testing::TestWithParam<std::pair<const char*, const char*>> {};

// Each fixture line is a kind, a number and the expected values: "cmap" has a code point and its
// glyph, "hmtx" a glyph with advance and left bearing, "pts" a glyph and its outline in the form
// of PointsText.
TEST_P(ZFontReference, EqualsFontTools) {
    LoadedFont font;
    ztext::LoadFont(GetParam().first, &font);
    ASSERT_TRUE(font.ok);
    std::ifstream in(ztext::FixturePath(GetParam().second));
    std::string line;
    int32_t checked = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        int64_t a, b, c;
        s >> kind >> a;
        if (kind == "cmap") {
            s >> b;
            EXPECT_EQ(ZFontGlyphIndex(&font.info, uint32_t(a)), b) << "U+" << std::hex << a;
        } else if (kind == "hmtx") {
            s >> b >> c;
            int32_t advance, lsb;
            EXPECT_TRUE(ZFontGlyphMetrics(&font.info, int32_t(a), &advance, &lsb));
            EXPECT_EQ(advance, b) << "glyph " << a;
            EXPECT_EQ(lsb, c) << "glyph " << a;
        } else if (kind == "pts") {
            std::string rest;
            // Skips the blank after the glyph number and takes the rest of the line whole, spaces
            // included. For a glyph without points nothing is left to read and rest stays empty,
            // which is what PointsText returns.
            std::getline(s >> std::ws, rest);
            EXPECT_EQ(PointsText(&font.info, int32_t(a)), rest) << "glyph " << a;
        }
        checked++;
    }
    // A fixture that cannot be opened yields no lines and would otherwise pass with nothing
    // checked.
    EXPECT_GT(checked, 500);
}

INSTANTIATE_TEST_SUITE_P(SystemFonts, ZFontReference,
                         testing::Values(std::make_pair(ztext::kDejaVuSans, "dejavu_sans.txt"),
                                         std::make_pair(ztext::kLiberationSans,
                                                        "liberation_sans.txt")));

// Covers the codes on both sides of the mapped ranges: in the format 6 font 0x2F and 0x34 lie just
// outside and 0x32 is a hole within. Format 4 holds 16-bit codes, so 0x1F600 has to come back as
// glyph 0, the answer for any unmapped code.
TEST(ZFontCmap, CraftedFormats) {
    struct Case {
        const char* file;
        int32_t format;
        uint32_t cp;
        int32_t glyph;
    } cases[] = {
        {"crafted_cmap4.ttf", 4, 0x41, 1},      {"crafted_cmap4.ttf", 4, 0x42, 5},
        {"crafted_cmap4.ttf", 4, 0x43, 2},      {"crafted_cmap4.ttf", 4, 0x44, 7},
        {"crafted_cmap4.ttf", 4, 0x2764, 3},    {"crafted_cmap4.ttf", 4, 0xFFFD, 4},
        {"crafted_cmap4.ttf", 4, 0x45, 0},      {"crafted_cmap4.ttf", 4, 0x1F600, 0},
        {"crafted_cmap6.ttf", 6, 0x30, 1},      {"crafted_cmap6.ttf", 6, 0x31, 2},
        {"crafted_cmap6.ttf", 6, 0x32, 0},      {"crafted_cmap6.ttf", 6, 0x33, 6},
        {"crafted_cmap6.ttf", 6, 0x34, 0},      {"crafted_cmap6.ttf", 6, 0x2F, 0},
        {"crafted_cmap12.ttf", 12, 0x41, 1},    {"crafted_cmap12.ttf", 12, 0x1F600, 2},
        {"crafted_cmap12.ttf", 12, 0x1F601, 3}, {"crafted_cmap12.ttf", 12, 0x10FFFD, 7},
        {"crafted_cmap12.ttf", 12, 0x1F602, 0}, {"crafted_cmap12.ttf", 12, 0x40, 0},
    };
    for (const Case& c : cases) {
        LoadedFont font;
        ztext::LoadFont(ztext::FixturePath(c.file), &font);
        ASSERT_TRUE(font.ok) << c.file;
        // Makes sure the lookup below runs through the format under test and not through another
        // subtable.
        EXPECT_EQ(font.info.cmapFormat, c.format);
        EXPECT_EQ(ZFontGlyphIndex(&font.info, c.cp), c.glyph) << c.file << " " << c.cp;
    }
}

TEST(ZFontCmap, GlyphBeyondCountIsZero) {
    LoadedFont font;
    ztext::LoadFont(ztext::FixturePath("crafted_cmap4.ttf"), &font);
    ASSERT_TRUE(font.ok);
    // Shrinking the count in the loaded info leaves glyphs 0 to 4 valid, so the map's answer 7 is
    // turned into 0 while 'A', glyph 1, still works.
    font.info.glyphCount = 5; // 'D' maps to glyph 7
    EXPECT_EQ(ZFontGlyphIndex(&font.info, 0x44), 0);
    EXPECT_EQ(ZFontGlyphIndex(&font.info, 0x41), 1);
}

// The first point is repeated at the end to close the contour, so the square counts as five
// points.
const char* kSquare = "0,0,0 100,0,1 100,100,1 0,100,1 0,0,1";

// Each composite places the square, so the expected points show the transform directly. "scaled"
// and "unscaled" both halve the square and carry the offset (10, 20): the first ends up at (5,
// 10), the second stays at (10, 20).
TEST(ZFontComposite, Rules) {
    LoadedFont font;
    ztext::LoadFont(ztext::FixturePath("crafted_composite.ttf"), &font);
    ASSERT_TRUE(font.ok);
    struct Case {
        const char* glyph;
        int32_t level;
        const char* points;
    } cases[] = {
        {"sq", 0, kSquare},
        // Only control points: starts at the first, midpoints in between.
        {"off", 0, "0,50,0 25,75,1 50,100,2 75,75,1 100,50,2 75,25,1 50,0,2 25,25,1 0,50,2"},
        // 0x0800 alone: the offset is scaled with the points.
        {"scaled", 0, "5,10,0 55,10,1 55,60,1 5,60,1 5,10,1"},
        // 0x0800 with 0x1000: the offset stays as written.
        {"unscaled", 0, "10,20,0 60,20,1 60,70,1 10,70,1 10,20,1"},
        {"xy", 0, "0,0,0 150,0,1 150,50,1 0,50,1 0,0,1"},
        // (x, y) -> (-y, x) and the offset (30, 0) turned to (0, 30).
        {"rot", 0, "0,30,0 0,130,1 -100,130,1 -100,30,1 0,30,1"},
        {"bytes", 0, "-5,7,0 95,7,1 95,107,1 -5,107,1 -5,7,1"},
        // The component naming the glyph itself is skipped.
        {"self", 0, "1,2,0 101,2,1 101,102,1 1,102,1 1,2,1"},
        // n5 reaches the square at level 5, n6 at level 6.
        {"n5", 0, "5,0,0 105,0,1 105,100,1 5,100,1 5,0,1"},
        {"n6", 0, ""},
        {"n1", 4, "1,0,0 101,0,1 101,100,1 1,100,1 1,0,1"},
        {"n1", 5, ""},
        {"sq", 6, ""},
        {"space", 0, ""},
    };
    // The level cases pin the depth limit from the other end: "n1" started at level 4 meets the
    // square at level 5 and is decoded, started at level 5 it would need level 6 and gives
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(PointsText(&font.info, CraftedGlyph(c.glyph), c.level), c.points) << c.glyph;
}

// A composite of composites multiplies its work with each level, so the depth limit alone does not
// bound it: five levels of 16 components are 16^5 = 1048576 visits. The budget is shown from both
// sides, 256 components accepted and the large walk refused.
TEST(ZFontComposite, ComponentBudgetStopsExponentialWalks) {
    LoadedFont font;
    ztext::LoadFont(ztext::FixturePath("crafted_composite.ttf"), &font);
    ASSERT_TRUE(font.ok);
    ZGlyphPoint* p = nullptr;
    // 16 x 16 components of five points each fit the budget.
    int32_t n = ZFontGlyphPoints(&font.info, CraftedGlyph("b2"), &p, 0);
    EXPECT_EQ(n, 16 * 16 * 5);
    ZFree(p);
    // 16^5 visits: refused after the budget, not walked.
    double start = ztest::ThreadCpuMs();
    EXPECT_EQ(ZFontGlyphPoints(&font.info, CraftedGlyph("b5"), &p, 0), 0);
    // A refused glyph hands out no array, so the caller has nothing to free.
    EXPECT_EQ(p, nullptr);
    // CPU time of this thread is measured, so a busy machine does not make the test fail.
    EXPECT_LT(ztest::ThreadCpuMs() - start, 2000.0);
}

TEST(ZFontGlyphs, SpaceHasMetricsButNoOutline) {
    LoadedFont font;
    ztext::LoadFont(ztext::kDejaVuSans, &font);
    ASSERT_TRUE(font.ok);
    int32_t space = ZFontGlyphIndex(&font.info, ' ');
    ASSERT_GT(space, 0);
    // Starts at a value other than 0, so the check below proves that the call wrote the length.
    uint32_t length = 7;
    // A glyph without outline data and a glyph index out of range both answer -1, so callers need
    // not tell them apart before drawing.
    EXPECT_EQ(ZFontGlyphLocation(&font.info, space, &length), -1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(PointsText(&font.info, space), "");
    int32_t advance, lsb;
    EXPECT_TRUE(ZFontCharMetrics(&font.info, ' ', &advance, &lsb));
    EXPECT_EQ(advance, 651);
    EXPECT_EQ(ZFontUnitsPerEm(&font.info), 2048);
    // The advance still holds 651 from the call above; reading 0 afterwards shows that a failing
    // call clears its outputs.
    EXPECT_FALSE(ZFontCharMetrics(nullptr, ' ', &advance, &lsb));
    EXPECT_EQ(advance, 0);
    // The count itself is the first invalid index.
    EXPECT_EQ(ZFontGlyphLocation(&font.info, font.info.glyphCount, &length), -1);
    EXPECT_EQ(ZFontGlyphLocation(&font.info, -1, &length), -1);
}

// Every table record must lie inside the file; a cut file is refused and a
// file of another kind too.
TEST(ZFontOpen, RefusesRecordsOutsideTheFile) {
    std::string bytes;
    LoadedFont whole;
    ztext::LoadFont(ztext::kDejaVuSans, &whole);
    ASSERT_TRUE(whole.ok);
    EXPECT_TRUE(ZFontHasColour(&whole.info) == false);
    // 11 bytes are one short of the 12-byte file header, 12 bytes are the header with no table
    // record behind it, and the last cut drops a single byte from the end.
    for (size_t cut :
         {size_t(11), size_t(12), size_t(100), whole.bytes.size() / 2, whole.bytes.size() - 1}) {
        std::vector<uint8_t> part(whole.bytes.begin(), whole.bytes.begin() + long(cut));
        ZFontInfo info;
        EXPECT_FALSE(ZFontOpen(&info, part.data(), part.size())) << cut;
        // A refused open must leave no data pointer behind in the info.
        EXPECT_EQ(info.data, nullptr);
    }
    std::string wrong = whole.bytes;
    // Changes the first byte of the version tag only; the table records stay valid, so the refusal
    // can come from the tag alone.
    wrong[0] = 'X';
    ZFontInfo info;
    EXPECT_FALSE(ZFontOpen(&info, reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size()));
    EXPECT_FALSE(ZFontOpen(&info, nullptr, 100));
}

} // namespace

namespace {

// Found by fuzzing: composites naming one large outline again and again.
// Decoding is bounded by a point budget as well as the component budget.
TEST(ZFontComposite, RepeatedLargeComponentsStayCheap) {
    // The cost here comes from the points of one outline decoded over and over, which a limit on
    // components would not catch.
    std::string bytes;
    ASSERT_TRUE(ztest::ReadFile(ztext::FixturePath("fuzz_composite_repeats.bin"), &bytes));
    ZFontInfo font;
    // The font begins at the second byte of the fixture, so the pointer moves up by one and the
    // size down by one.
    ASSERT_TRUE(
        ZFontOpen(&font, reinterpret_cast<const uint8_t*>(bytes.data()) + 1, bytes.size() - 1));
    double start = ztest::ThreadCpuMs();
    for (int32_t g = 0; g < font.glyphCount && g < 64; g++) {
        ZGlyphPoint* p = nullptr;
        // The count is ignored: a glyph may be decoded or refused, only the total time matters.
        ZFontGlyphPoints(&font, g, &p, 0);
        ZFree(p);
    }
    EXPECT_LT(ztest::ThreadCpuMs() - start, 3000.0);
}

} // namespace
