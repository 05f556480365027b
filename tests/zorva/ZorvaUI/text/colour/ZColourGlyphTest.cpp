// Colour glyphs: Noto Color Emoji's strikes and crafted CBDT, sbix and COLR
// fonts against fontTools' bytes and Pillow's pixels (colour_manifest.txt),
// the layer compositing, and reads bounded by the table lengths.
#include "ZColourGlyph.h"
#include "ZFontRaster.h"
#include "ZSha256.h"
#include "ZTestSupport.h"
#include "ZTextTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using ztext::LoadedFont;

std::string Sha(const uint8_t* data, int64_t size) {
    uint8_t d[32];
    ZSha256::Hash(data, int32_t(size), d);
    return ztest::ToHex(d, 32);
}

const ZFontInfo* Font(const std::string& name) {
    static std::map<std::string, std::unique_ptr<LoadedFont>> fonts;
    auto& slot = fonts[name];
    if (!slot) {
        slot = std::make_unique<LoadedFont>();
        ztext::LoadFont(name == "noto" ? std::string(ztext::kNotoColorEmoji)
                                       : ztext::FixturePath(name.c_str()),
                        slot.get());
    }
    EXPECT_TRUE(slot->ok) << name;
    return &slot->info;
}

std::string Hash(const ZColourImage& img) {
    return Sha(img.pixels, int64_t(img.width) * img.height * 4);
}

void CheckCbdt(std::istringstream& s) {
    std::string name, png, bgra;
    int32_t glyph, target, ppem, w, h, bx, by;
    s >> name >> glyph >> target >> ppem >> w >> h >> bx >> by >> png >> bgra;
    const ZFontInfo* f = Font(name);
    SCOPED_TRACE(name + " glyph " + std::to_string(glyph) + " at " + std::to_string(target));
    ZFontBitmapRef ref;
    ASSERT_TRUE(ZFontFindCbdtBitmap(f, glyph, target, &ref));
    EXPECT_EQ(ref.ppem, ppem);
    EXPECT_EQ(ref.width, w);
    EXPECT_EQ(ref.height, h);
    EXPECT_EQ(ref.bearingX, bx);
    EXPECT_EQ(ref.bearingY, by);
    EXPECT_EQ(Sha(ref.png, ref.length), png);
    // At the strike's own size the resampler only swaps red and blue.
    ZColourImage img;
    float scale = float(ppem) / float(ZFontUnitsPerEm(f));
    bool drawn = ZFontCbdtGlyphRgba(f, glyph, scale, &img);
    EXPECT_EQ(drawn, glyph > 0); // glyph 0 never gets a strike image
    if (!drawn) return;
    EXPECT_EQ(Hash(img), bgra);
    EXPECT_EQ(img.left, bx);
    EXPECT_EQ(img.top, -by);
    ZFontFreeBitmap(img.pixels);
}

void CheckSbix(std::istringstream& s) {
    std::string name, png, bgra;
    int32_t glyph, target, ppem, ox, oy;
    s >> name >> glyph >> target >> ppem >> ox >> oy >> png >> bgra;
    const ZFontInfo* f = Font(name);
    SCOPED_TRACE(name + " glyph " + std::to_string(glyph) + " at " + std::to_string(target));
    ZFontSbixRef ref;
    ASSERT_TRUE(ZFontFindSbixImage(f, glyph, target, &ref));
    EXPECT_EQ(ref.ppem, ppem);
    EXPECT_EQ(ref.originX, ox);
    EXPECT_EQ(ref.originY, oy);
    EXPECT_EQ(Sha(ref.png, ref.length), png);
    ZColourImage img;
    float scale = float(ppem) / float(ZFontUnitsPerEm(f));
    ASSERT_TRUE(ZFontSbixGlyphRgba(f, glyph, scale, 1.0f, &img));
    EXPECT_EQ(Hash(img), bgra);
    EXPECT_EQ(img.left, ox);
    EXPECT_EQ(img.top, -(oy - 1 + img.height));
    ZFontFreeBitmap(img.pixels);
}

void CheckNone(std::istringstream& s) {
    std::string name, table;
    int32_t glyph, target;
    s >> name >> table >> glyph >> target;
    const ZFontInfo* f = Font(name);
    if (table == "cbdt") {
        ZFontBitmapRef ref;
        EXPECT_FALSE(ZFontFindCbdtBitmap(f, glyph, target, &ref)) << name << " " << glyph;
    } else {
        ZFontSbixRef ref;
        EXPECT_FALSE(ZFontFindSbixImage(f, glyph, target, &ref)) << name << " " << glyph;
    }
}

TEST(ZColourGlyph, StrikesEqualFontToolsAndPillow) {
    std::ifstream in(ztext::FixturePath("colour_manifest.txt"));
    std::string line;
    int32_t checked = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "cbdt") CheckCbdt(s);
        if (kind == "sbix") CheckSbix(s);
        if (kind == "none") CheckNone(s);
        checked++;
    }
    EXPECT_EQ(checked, 27);
}

TEST(ZColourGlyph, StrikeScaling) {
    const ZFontInfo* noto = Font("noto");
    int32_t glyph = 883; // U+1F600
    ZColourImage img;
    // The 109 ppem strike asked for at 54.5 pixels per em comes out at half size.
    ASSERT_TRUE(ZFontCbdtGlyphRgba(noto, glyph, 54.5f / 2048, &img));
    EXPECT_EQ(img.width, 68);
    EXPECT_EQ(img.height, 64);
    EXPECT_EQ(img.top, -51); // -(101 x 0.5), halves away from zero
    ZFontFreeBitmap(img.pixels);
    // Nothing at or above 218: the largest strike is scaled up.
    ASSERT_TRUE(ZFontCbdtGlyphRgba(noto, glyph, 218.0f / 2048, &img));
    EXPECT_EQ(img.width, 272);
    ZFontFreeBitmap(img.pixels);
    // A strike of bitDepth 8 is never chosen, even when it is the nearest.
    ZFontBitmapRef ref;
    ASSERT_TRUE(ZFontFindCbdtBitmap(Font("crafted_cbdt.ttf"), 5, 40, &ref));
    EXPECT_EQ(ref.ppem, 20);
    EXPECT_FALSE(ZFontCbdtGlyphRgba(noto, 0, 0.05f, &img));
    EXPECT_FALSE(ZFontCbdtGlyphRgba(noto, glyph, 0, &img));
    EXPECT_FALSE(ZFontCbdtGlyphRgba(noto, glyph, 1e9f, &img));
}

TEST(ZColourGlyph, ResampleBox) {
    // Opaque red beside transparent: pure red at half alpha, blue first.
    const uint8_t src[8] = {255, 0, 0, 255, 0, 255, 0, 0};
    uint8_t dst[4];
    ZResampleBox(src, 2, 1, dst, 1, 1);
    EXPECT_EQ(std::string(dst, dst + 4), std::string("\0\0\xff\x80", 4));
    const uint8_t clear[4] = {9, 9, 9, 0};
    ZResampleBox(clear, 1, 1, dst, 1, 1);
    EXPECT_EQ(std::string(dst, dst + 4), std::string(4, '\0'));
    // Upscaling 1 x 1 to 3 x 2 repeats the pixel.
    const uint8_t one[4] = {10, 20, 30, 200};
    uint8_t big[24];
    ZResampleBox(one, 1, 1, big, 3, 2);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(std::string(big + 4 * i, big + 4 * i + 4), "\x1e\x14\x0a\xc8");
    int32_t w, h;
    EXPECT_EQ(ZFontDecodeGlyphImage(src, 8, 1, &w, &h), nullptr);
}

std::string Pixel(const ZColourImage& img, int32_t x, int32_t y) {
    const uint8_t* p = img.pixels + (y * img.width + x) * 4;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

TEST(ZColourGlyph, ColrLayers) {
    const ZFontInfo* f = Font("crafted_colr.ttf");
    ZColrLayer layers[4];
    ASSERT_EQ(ZFontColrLayers(f, 3, layers, 4), 2);
    EXPECT_EQ(layers[0].glyph, 1);
    EXPECT_EQ(layers[1].palette, 1);
    EXPECT_EQ(ZFontColrLayers(f, 1, layers, 4), 0);
    uint8_t c[4];
    ASSERT_TRUE(ZFontPaletteColor(f, 1, c));
    EXPECT_EQ(std::string(c, c + 4), std::string("\xff\0\0\x80", 4));
    EXPECT_FALSE(ZFontPaletteColor(f, 2, c));
    // Red square, then a half-transparent blue one over its corner; half a
    // pixel per unit: both 50 x 50, the second 25 pixels right and up.
    ZColourImage img;
    bool fg = true;
    ASSERT_TRUE(ZFontColrGlyphRgba(f, 3, 0.5f, &img, &fg));
    EXPECT_FALSE(fg);
    EXPECT_EQ(img.width, 75);
    EXPECT_EQ(img.height, 75);
    EXPECT_EQ(img.left, 0);
    EXPECT_EQ(img.top, -75);
    EXPECT_EQ(Pixel(img, 10, 65), "0,0,255,255");
    EXPECT_EQ(Pixel(img, 65, 10), "255,0,0,128");
    EXPECT_EQ(Pixel(img, 35, 35), "128,0,127,255");
    EXPECT_EQ(Pixel(img, 65, 65), "0,0,0,0");
    ZFontFreeBitmap(img.pixels);
    // Only the foreground: reported, drawn in opaque black.
    ASSERT_TRUE(ZFontColrGlyphRgba(f, 4, 0.5f, &img, &fg));
    EXPECT_TRUE(fg);
    EXPECT_EQ(Pixel(img, 10, 65), "0,0,0,255");
    ZFontFreeBitmap(img.pixels);
    // A palette entry past the palette: that layer is skipped.
    ASSERT_TRUE(ZFontColrGlyphRgba(f, 5, 0.5f, &img, &fg));
    EXPECT_EQ(img.width, 50);
    EXPECT_EQ(img.left, 25);
    ZFontFreeBitmap(img.pixels);
}

// Counts that point past the recorded table lengths read nothing.
TEST(ZColourGlyph, ColrAndCpalBoundedByLength) {
    ZFontInfo f = *Font("crafted_colr.ttf");
    ZColrLayer layers[4];
    ASSERT_EQ(ZFontColrLayers(&f, 3, layers, 4), 2);
    f.colr.length = 20; // the records lie further on
    EXPECT_EQ(ZFontColrLayers(&f, 3, layers, 4), 0);
    f.colr.length = 13;
    EXPECT_EQ(ZFontColrLayers(&f, 3, layers, 4), 0);
    uint8_t c[4];
    ASSERT_TRUE(ZFontPaletteColor(&f, 1, c));
    f.cpal.length = 14 + 4; // the header and one colour record
    EXPECT_FALSE(ZFontPaletteColor(&f, 1, c));
    ZColourImage img;
    bool fg;
    EXPECT_FALSE(ZFontColrGlyphRgba(&f, 3, 0.5f, &img, &fg));
}

} // namespace
