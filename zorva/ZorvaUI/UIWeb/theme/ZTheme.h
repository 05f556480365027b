// ZTheme: the framework's native UI style record. The page draws the whole
// interface; the window reads only palette slot 0 (dark when its red +
// green + blue is below 1.5). Three records live for the process: the
// current theme (dark), a dark and a light preset.
#pragma once

#include <cstdint>

#include "ZString.h"

struct ZThemeColor {
    float r, g, b, a;
};

struct ZTheme {
    static constexpr int32_t kPaletteSize = 31;
    static constexpr int32_t kTextCount = 12;
    static constexpr int32_t kDerivedCount = 15;

    ZThemeColor palette[kPaletteSize];
    ZString texts[kTextCount];
    ZThemeColor derived[kDerivedCount];
    float lineMetrics[3];
    int32_t spacing[8];
    float radii[8];
    ZThemeColor shadow;
    int32_t widths[3];
    int32_t fontSizes[4];

    void InitDark();
    void InitLight();
    // Copies the derived colours from the palette.
    void DeriveColors();
    bool IsDark() const { return palette[0].r + palette[0].g + palette[0].b < 1.5f; }
};

ZTheme* ZGetCurrentTheme();
const ZTheme* ZGetDarkPreset();
const ZTheme* ZGetLightPreset();
