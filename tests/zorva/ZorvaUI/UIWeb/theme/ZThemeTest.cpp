// The theme presets.
#include <gtest/gtest.h>

#include "ZTheme.h"

namespace {

// Pins selected preset values, so that a shift in the palette or derived indexes shows up. The
// dark preset's derived[12] and the light one's derived[3] are compared with palette entries on
// red alone, and the current theme has to start dark.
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
    EXPECT_FLOAT_EQ(dark->derived[12].r, dark->palette[2].r);
    EXPECT_FLOAT_EQ(dark->derived[13].g, 1.0f);
    EXPECT_FLOAT_EQ(light->derived[3].r, light->palette[19].r);
    EXPECT_FLOAT_EQ(light->shadow.a, 0.16f);
    EXPECT_EQ(dark->fontSizes[3], 28);
}

} // namespace
