// Window arithmetic that needs no display: the event ring, the resize band,
// the theme presets and the web data folder's name.
#include <gtest/gtest.h>

#include "ZTheme.h"
#include "ZWebDataFolder.h"
#include "ZWindowHitTest.h"
#include "ZWindowRing.h"

namespace {

TEST(ZWindowRing, HoldsAtMost255Events) {
    static ZWindowRing ring;
    ring.Clear();
    int pushed = 0;
    // One push more than the ring takes: events 0 to 254 go in, the 256th is refused and adds 0,
    // so pushed ends at 255.
    for (int i = 0; i < 256; ++i) {
        ZWindowEvent e;
        e.values[0] = i;
        e.text = ZString::FromCString("t");
        pushed += ring.Push(e) ? 1 : 0;
    }
    EXPECT_EQ(pushed, 255);
    ZWindowEvent out;
    // The values come out oldest first and without a gap, so the refused push overwrote nothing.
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out.values[0], i);
    }
    EXPECT_FALSE(ring.Pop(out));
    EXPECT_TRUE(ring.Push(out));
    ring.Clear();
}

// The left band is 6 pixels at 96 dpi and scales: 6 * 144 / 96 = 9, so at 144 dpi x = 8 is still
// the edge and x = 9 is client area. Corners reach further along an edge: at 144 dpi and y = 2, x
// = 26 is the corner (5) and x = 27 the plain top edge (3). A dpi of 0 acts like 96, and a
// maximised or fixed-size window has no band.
TEST(ZWindowHitTest, ResizeBand) {
    struct Case {
        int x, y, dpi;
        bool maximised, resizable;
        int want;
    } cases[] = {
        {5, 400, 96, false, true, 1},          {6, 400, 96, false, true, kZHitClient},
        {8, 400, 144, false, true, 1},         {9, 400, 144, false, true, kZHitClient},
        {26, 2, 144, false, true, 5},          {27, 2, 144, false, true, 3},
        {5, 400, 96, true, true, kZHitClient}, {5, 400, 96, false, false, kZHitClient},
        {999, 400, 96, false, true, 2},        {500, 799, 96, false, true, 4},
        {999, 799, 96, false, true, 8},        {0, 799, 96, false, true, 7},
        {999, 0, 96, false, true, 6},          {500, 400, 96, false, true, kZHitClient},
        {5, 400, 0, false, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZWindowHitTest(c.x, c.y, 1000, 800, c.dpi, c.maximised, c.resizable), c.want)
            << c.x << "," << c.y << " dpi " << c.dpi;
    }
}

TEST(ZTheme, Presets) {
    const ZTheme* dark = ZGetDarkPreset();
    const ZTheme* light = ZGetLightPreset();
    EXPECT_TRUE(ZGetCurrentTheme()->IsDark());
    EXPECT_TRUE(dark->IsDark());
    EXPECT_FALSE(light->IsDark());
    EXPECT_FLOAT_EQ(dark->palette[15].a, 0.4f);
    EXPECT_FLOAT_EQ(light->palette[26].a, 0.2f);
    EXPECT_FLOAT_EQ(dark->derived[10].a, 0.16f);
    EXPECT_FLOAT_EQ(dark->derived[11].a, 0.38f);
    // Derived colours follow palette entries, here and for the light preset below, so changing one
    // of those entries has to carry over.
    EXPECT_FLOAT_EQ(dark->derived[12].r, dark->palette[2].r);
    EXPECT_FLOAT_EQ(dark->derived[13].g, 1.0f);
    EXPECT_FLOAT_EQ(light->derived[3].r, light->palette[19].r);
    EXPECT_FLOAT_EQ(light->shadow.a, 0.16f);
    EXPECT_EQ(dark->fontSizes[3], 28);
}

// Drops the folders, the last extension and characters such as spaces, dots and plus signs. A
// leading dot starts no extension, and when nothing is left the underscore goes too.
TEST(ZWebDataFolder, NameFromTheExecutable) {
    struct Case {
        const char* exe;
        const char* want;
    } cases[] = {
        {"/usr/bin/ostrel", "/d/ZorvaWebView_ostrel"},
        {"/opt/My App.v2.exe", "/d/ZorvaWebView_MyAppv2"},
        {"/opt/.hidden", "/d/ZorvaWebView_hidden"},
        {"/opt/++.bin", "/d/ZorvaWebView"},
        {nullptr, "/d/ZorvaWebView"},
    };
    for (const Case& c : cases) {
        ZString out;
        ZWebDataFolderName(out, "/d/", c.exe);
        EXPECT_STREQ(out.CStr(), c.want) << (c.exe ? c.exe : "null");
    }
    std::string longName = "/x/" + std::string(300, 'a') + ".bin";
    ZString out;
    ZWebDataFolderName(out, "/d/", longName.c_str());
    EXPECT_EQ(out.Length(), int32_t(std::string("/d/ZorvaWebView_").size() + 120));
}

} // namespace
