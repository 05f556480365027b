// The glyph engine: font choice and presentation, advances against
// fontTools' hmtx, the cache and atlas rules, the measurer over real fonts.
#include "ZGlyphEngine.h"
#include "ZFontList.h"
#include "ZSystemFonts.h"
#include "ZTextMeasurer.h"
#include "ZTextTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using ztext::LoadedFont;

// An engine over fonts read into memory, destroyed with the fixture.
class EngineTest : public testing::Test {
protected:
    void TearDown() override { ZGlyphEngineDestroy(&engine); }

    void Open(const std::string& primary, float px, float deviceScale = 1, int32_t atlas = 256) {
        fonts.push_back(std::make_unique<LoadedFont>());
        ztext::LoadFont(primary, fonts.back().get());
        ASSERT_TRUE(ZGlyphEngineInit(&engine, Bytes(fonts.back()->bytes),
                                     fonts.back()->bytes.size(), px, deviceScale, atlas));
    }
    void Fallback(const std::string& path) {
        fonts.push_back(std::make_unique<LoadedFont>());
        ztext::LoadFont(path, fonts.back().get());
        ASSERT_TRUE(ZGlyphEngineAddFallback(&engine, Bytes(fonts.back()->bytes),
                                            fonts.back()->bytes.size()));
    }
    static const uint8_t* Bytes(const std::string& s) {
        return reinterpret_cast<const uint8_t*>(s.data());
    }
    bool Get(uint32_t key, ZGlyphInfo* g) {
        ZGlyphEngine* handle = &engine;
        return ZGlyphEngine::GetGlyph(&handle, key, g);
    }

    ZGlyphEngine engine;
    std::vector<std::unique_ptr<LoadedFont>> fonts;
};

// Each advance is hmtx x the scale of the font that drew the character.
TEST_F(EngineTest, AdvancesEqualFontToolsTimesTheFontsScale) {
    const float px = 24, device = 1.5f;
    Open(ztext::kDejaVuSans, px, device);
    Fallback(ztext::kNotoColorEmoji);
    Fallback(ztext::FixturePath("crafted_cmap12.ttf"));
    std::ifstream in(ztext::FixturePath("engine_advances.txt"));
    std::string line, kind, file;
    int32_t checked = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        int64_t upem, cp, advance;
        s >> kind >> file >> upem >> cp >> advance;
        ZGlyphInfo g;
        ASSERT_TRUE(Get(uint32_t(cp), &g)) << cp;
        EXPECT_FLOAT_EQ(g.advance, float(advance) * (px / float(upem)) / device) << cp;
        checked++;
    }
    EXPECT_EQ(checked, 8);
}

TEST_F(EngineTest, PresentationChoosesTheFont) {
    Open(ztext::kDejaVuSans, 32);
    Fallback(ztext::kNotoColorEmoji);
    ZGlyphInfo g;
    // U+2764 is not in the range table: text presentation, DejaVu's outline.
    ASSERT_TRUE(Get(0x2764, &g));
    EXPECT_EQ(g.colour, 0);
    EXPECT_GT(g.x1, g.x);
    // With U+FE0F the colour font comes first.
    ASSERT_TRUE(Get(ZGlyphPresentationKey(0x2764, "\xEF\xB8\x8F", 3), &g));
    EXPECT_EQ(g.colour, 1);
    EXPECT_NE(engine.colour, nullptr);
    // U+1F600 defaults to emoji; a colour image lies in both planes.
    ASSERT_TRUE(Get(0x1F600, &g));
    EXPECT_EQ(g.colour, 1);
    EXPECT_EQ(g.x1 - g.x, 40); // 136 pixels at 109 ppem, shown at 32 ppem
    const uint8_t* p =
        engine.colour + (int64_t((g.y + g.y1) / 2) * engine.atlasWidth + (g.x + g.x1) / 2) * 4;
    EXPECT_EQ(p[3], engine.coverage[((g.y + g.y1) / 2) * engine.atlasWidth + (g.x + g.x1) / 2]);
    EXPECT_GT(p[3], 0);
    // Unmapped everywhere: the primary font's glyph 0; U+200B: nothing at all.
    ASSERT_TRUE(Get(0xE000, &g));
    EXPECT_GT(g.x1, g.x);
    EXPECT_EQ(g.colour, 0);
    ASSERT_TRUE(Get(0xE0101, &g));
    EXPECT_EQ(g.x1, g.x);
    EXPECT_EQ(g.advance, 0);
    EXPECT_EQ(g.u1, 0);
    EXPECT_TRUE(ZGlyphDefaultsToEmoji(0x1F600));
    EXPECT_TRUE(ZGlyphDefaultsToEmoji(0x1FAF8));
    EXPECT_FALSE(ZGlyphDefaultsToEmoji(0x2764));
    EXPECT_FALSE(ZGlyphDefaultsToEmoji(0x1FAF9));
}

TEST_F(EngineTest, MeasureText) {
    Open(ztext::kDejaVuSans, 20);
    ZGlyphEngine* handle = &engine;
    ZGlyphMeasure out[4];
    // "a" with U+FE0F: "a" under the emoji key, then the selector itself.
    int32_t n = ZGlyphTextMeasurer::Instance().MeasureText(
        &handle, ZString::FromCString("a\xEF\xB8\x8F"), out, 4);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(out[0].advance, 1255 * 20.0f / 2048);
    EXPECT_EQ(out[1].advance, 0);
    bool found;
    EXPECT_NE(ZGlyphEngine::FindSlot(engine.table, engine.capacity, 'a' | kZGlyphEmojiPresentation,
                                     &found),
              nullptr);
    EXPECT_TRUE(found);
    ZGlyphEngine::FindSlot(engine.table, engine.capacity, 'a', &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(engine.count, 2);
}

TEST_F(EngineTest, CacheHitsAndTableGrowth) {
    Open(ztext::kDejaVuSans, 8);
    ZGlyphInfo a, b;
    ASSERT_TRUE(Get('x', &a));
    uint32_t version = engine.version;
    ASSERT_TRUE(Get('x', &b));
    EXPECT_EQ(engine.version, version);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y1, b.y1);
    EXPECT_EQ(a.u1, b.u1);
    EXPECT_EQ(a.bearingY, b.bearingY);
    EXPECT_EQ(a.advance, b.advance);
    ASSERT_TRUE(engine.GrowTable(4096));
    EXPECT_FALSE(engine.GrowTable(4096));
    EXPECT_FALSE(engine.GrowTable(16384));
    // Unmapped code points: distinct keys, each drawn as glyph 0.
    uint32_t cp = 0x100000;
    ZGlyphInfo g;
    while (engine.count < 3071)
        ASSERT_TRUE(Get(cp++, &g));
    EXPECT_EQ(engine.capacity, 4096);
    ASSERT_TRUE(Get(cp++, &g)); // the 3072nd
    EXPECT_EQ(engine.capacity, 8192);
    EXPECT_EQ(engine.count, 3072);
    while (engine.count < 8191)
        ASSERT_TRUE(Get(cp++, &g));
    EXPECT_EQ(engine.capacity, 8192);
    version = engine.version;
    ASSERT_TRUE(Get(cp++, &g)); // table full: everything starts over
    EXPECT_EQ(engine.count, 1);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_GT(engine.version, version);
}

// The crafted square is 100 units: 64 pixels at 640 pixels per 1000 units.
TEST_F(EngineTest, ShelvesGrowthAndReset) {
    Open(ztext::FixturePath("crafted_composite.ttf"), 640, 1, 256);
    ZGlyphInfo g;
    ASSERT_TRUE(Get('A', &g));
    EXPECT_EQ(g.x1 - g.x, 64);
    EXPECT_EQ(engine.shelfX, 65);
    EXPECT_EQ(engine.shelfHeight, 65);
    // 40 free columns on the shelf: the next glyph opens a new one.
    engine.shelfX = 256 - 40;
    ASSERT_TRUE(Get('A' | kZGlyphTextPresentation, &g));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 65);
    // Growth keeps the glyphs and recomputes their texture coordinates.
    ASSERT_TRUE(engine.GrowAtlas(2048, 2048));
    ASSERT_TRUE(Get('A' | kZGlyphTextPresentation, &g));
    EXPECT_FLOAT_EQ(g.v0, 65.0f / 2048);
    EXPECT_FALSE(engine.GrowAtlas(2048, 2048));
    EXPECT_FALSE(engine.GrowAtlas(1024, 4096));
    // The last shelf full at 2048 x 2048: reset, and the glyph lands at 0, 0.
    engine.shelfY = 2048 - 10;
    engine.shelfX = 0;
    uint32_t version = engine.version;
    ASSERT_TRUE(Get('A' | kZGlyphEmojiPresentation, &g));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(engine.count, 1);
    EXPECT_GT(engine.version, version);
    EXPECT_TRUE(engine.dirty);
}

TEST_F(EngineTest, GlyphTallerThanTheAtlasFails) {
    // 100 units at 20.49 pixels each: 2049 pixels.
    Open(ztext::FixturePath("crafted_composite.ttf"), 20490);
    ZGlyphInfo g;
    ASSERT_TRUE(Get(' ', &g)); // the space: no pixels, an advance
    EXPECT_EQ(g.x1, 0);
    EXPECT_GT(g.advance, 0);
    int32_t count = engine.count;
    EXPECT_FALSE(Get('A', &g));
    EXPECT_STREQ(engine.error.CStr(), "atlas full");
    EXPECT_EQ(engine.count, count);
    ZGlyphEngine* none = nullptr;
    EXPECT_FALSE(ZGlyphEngine::GetGlyph(&none, 'A', &g));
    EXPECT_FALSE(ZGlyphEngine::GetGlyph(nullptr, 'A', &g));
}

TEST_F(EngineTest, ForegroundOnlyColrIsCoverage) {
    Open(ztext::FixturePath("crafted_colr.ttf"), 100);
    ZGlyphInfo g;
    ASSERT_TRUE(Get('C', &g)); // red and blue layers
    EXPECT_EQ(g.colour, 1);
    ASSERT_TRUE(Get('D', &g)); // every layer in the foreground colour
    EXPECT_EQ(g.colour, 0);
    EXPECT_GT(g.x1, g.x);
}

TEST(ZGlyphEngineSystem, CreatesFromDebianFonts) {
    ZGlyphEngine engine;
    ASSERT_TRUE(ZGlyphEngineCreateSystem(&engine, 16, 1));
    EXPECT_EQ(engine.fallbackCount, 1);
    EXPECT_EQ(ZFontListCount(), 2);
    ZGlyphEngine second;
    ASSERT_TRUE(ZGlyphEngineCreateSystem(&second, 32, 2));
    EXPECT_EQ(ZFontListCount(), 2); // each file mapped once
    ZGlyphEngine* handle = &second;
    ZGlyphInfo g;
    ASSERT_TRUE(ZGlyphEngine::GetGlyph(&handle, 'W', &g));
    EXPECT_FLOAT_EQ(g.advance, 2025 * 32.0f / 2048 / 2);
    ZGlyphEngineDestroy(&engine);
    ZGlyphEngineDestroy(&second);
    ZFreeFontList();
}

} // namespace
