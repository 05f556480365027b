// UI scale, font list and the glyph text measurer's fallbacks.
#include "ZFontList.h"
#include "ZGlyphEngine.h"
#include "ZTextMeasurer.h"
#include "ZUiScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The scale outlives the test, so the first check needs it untouched and the last line puts 1
// back.
TEST(ZUiScale, ClampsToOneToFour) {
    EXPECT_EQ(ZGetUiScale(), 1.0f);
    EXPECT_EQ(ZSetUiScale(0.5f), 1.0f);
    EXPECT_EQ(ZGetUiScale(), 1.0f);
    EXPECT_EQ(ZSetUiScale(6.0f), 4.0f);
    EXPECT_EQ(ZGetUiScale(), 4.0f);
    EXPECT_EQ(ZSetUiScale(1.5f), 1.5f);
    // NaN compares false with everything, so a clamp has to handle it on purpose; here it ends at
    // the lower bound.
    EXPECT_EQ(ZSetUiScale(std::nanf("")), 1.0f);
    ZSetUiScale(1.0f);
}

// The list is shared state: it must be empty on entry and is freed at the end. Equal names and
// paths are not merged, so ten adds give ten entries, and a failed add leaves the count alone.
TEST(ZFontList, AddAndFree) {
    EXPECT_EQ(ZFontListCount(), 0);
    for (int i = 0; i < 10; i++)
        ASSERT_TRUE(ZFontListAdd("self", "/proc/self/exe"));
    EXPECT_FALSE(ZFontListAdd("missing", "/nonexistent/font.ttf"));
    ASSERT_EQ(ZFontListCount(), 10);
    ZFontListEntry* e = ZFontListEntries();
    EXPECT_STREQ(e[9].name.CStr(), "self");
    ASSERT_NE(e[9].data, nullptr);
    EXPECT_EQ(e[9].data[1], 'E'); // ELF
    EXPECT_GT(e[0].size, 4u);
    ZFreeFontList();
    EXPECT_EQ(ZFontListCount(), 0);
    EXPECT_EQ(ZFontListEntries(), nullptr);
}

// An engine whose lookups fail (not ready): half or whole pixel sizes.
TEST(ZGlyphTextMeasurer, FallbackAdvances) {
    ZGlyphEngine engine;
    // Half of 16 gives "a" its advance of 8; U+FE0F and U+4E2D take the full 16.
    engine.pixelSize = 16;
    ZGlyphEngine* handle = &engine;
    ZGlyphMeasure out[8];
    ZTextMeasurer& m = ZGlyphTextMeasurer::Instance();
    // "a", U+FE0F, U+4E2D, "b", "c": the selector is a character of its own.
    int32_t n = m.MeasureText(&handle,
                              ZString::FromCString("a\xEF\xB8\x8F\xE4\xB8\xAD"
                                                   "bc"),
                              out, 8);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(out[0].codePoint, 'a');
    EXPECT_EQ(out[0].codePointAgain, 'a');
    EXPECT_EQ(out[0].advance, 8.0f);
    EXPECT_EQ(out[1].codePoint, 0xFE0Fu);
    EXPECT_EQ(out[1].advance, 16.0f);
    EXPECT_EQ(out[2].advance, 16.0f);
    EXPECT_EQ(out[0].reserved[0], 0u);
    // The capacity of 3 cuts the five characters short, and the return value counts only the
    // entries written.
    EXPECT_EQ(m.MeasureText(&handle, ZString::FromCString("abcde"), out, 3), 3);
    EXPECT_EQ(m.MeasureText(&handle, ZString(), out, 3), 0);
    EXPECT_EQ(m.MeasureText(nullptr, ZString::FromCString("a"), out, 3), 0);
    ZGlyphEngine* none = nullptr;
    // A null handle measures nothing, but a handle to a null engine still yields the character,
    // with advance 0.
    ASSERT_EQ(m.MeasureText(&none, ZString::FromCString("a"), out, 3), 1);
    EXPECT_EQ(out[0].advance, 0.0f);
    EXPECT_TRUE(m.AcceptText(ZString::FromCString("x")));
    EXPECT_EQ(&ZGlyphTextMeasurer::Instance(), &m);
}

// The bytes after the character decide the key: a complete U+FE0F or U+FE0E adds its flag, while
// two of the three bytes add nothing.
TEST(ZGlyphTextMeasurer, PresentationKeys) {
    EXPECT_EQ(ZGlyphPresentationKey('a', "\xEF\xB8\x8F", 3), 'a' | kZGlyphEmojiPresentation);
    EXPECT_EQ(ZGlyphPresentationKey(0x2764, "\xEF\xB8\x8E", 3), 0x2764 | kZGlyphTextPresentation);
    EXPECT_EQ(ZGlyphPresentationKey(0x2764, "\xEF\xB8", 2), 0x2764u);
    EXPECT_EQ(ZGlyphPresentationKey(0x2764, nullptr, 0), 0x2764u);
}

} // namespace
