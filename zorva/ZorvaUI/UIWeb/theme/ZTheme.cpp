/*
 * Fills theme objects from two fixed palettes and keeps three of them for the process: a current
 * one that callers may change, and a dark and a light preset handed out as const. Initialising
 * copies a palette and the shared sizes, then derives further colours from the palette by slot
 * number. Derived colours are copies, so DeriveColors has to run again after a palette edit.
 */
#include "ZTheme.h"

namespace {

// Red, green, blue and alpha from 0 to 1. kDerivedSlots refers to rows by position, so moving one
// changes the derived colours.
constexpr ZThemeColor kDark[ZTheme::kPaletteSize] = {
    {0.1f, 0.12f, 0.15f, 1},
    {0.5f, 0.5f, 0.5f, 1},
    {0.3f, 0.5f, 1, 1},
    {1, 1, 1, 1},
    {0.7f, 0.75f, 0.8f, 1},
    {0, 0, 0, 1},
    {0.45f, 0.45f, 0.5f, 1},
    {0.3f, 0.3f, 0.3f, 1},
    {0.4f, 0.4f, 0.4f, 1},
    {0.5f, 0.5f, 0.5f, 1},
    {1, 1, 1, 1},
    {0.1f, 0.1f, 0.1f, 1},
    {1, 1, 1, 1},
    {0, 0, 0, 1},
    {0, 0, 0, 1},
    {0.3f, 0.5f, 1, 0.4f},
    {0.3f, 0.3f, 0.3f, 1},
    {0.4f, 0.4f, 0.4f, 1},
    {1, 1, 1, 1},
    {0.18f, 0.18f, 0.2f, 1},
    {0.45f, 0.45f, 0.45f, 1},
    {0.7f, 0.7f, 0.7f, 1},
    {0.13f, 0.14f, 0.16f, 1},
    {0.25f, 0.45f, 0.85f, 1},
    {0.3f, 0.45f, 0.85f, 1},
    {0.5f, 0.55f, 0.65f, 1},
    {0, 0, 0, 0.35f},
    {0.25f, 0.25f, 0.25f, 1},
    {0.3f, 0.3f, 0.3f, 1},
    {0.35f, 0.35f, 0.35f, 1},
    {0.85f, 0.85f, 0.9f, 1},
};

// Must keep the row order of kDark, since one slot table serves both. A missing row would shift
// the later ones and leave a fully transparent colour at the end.
constexpr ZThemeColor kLight[ZTheme::kPaletteSize] = {
    {0.92f, 0.93f, 0.95f, 1},
    {0.65f, 0.65f, 0.7f, 1},
    {0.2f, 0.45f, 0.9f, 1},
    {0.1f, 0.1f, 0.12f, 1},
    {0.4f, 0.4f, 0.45f, 1},
    {0, 0, 0, 1},
    {0.65f, 0.65f, 0.7f, 1},
    {0.85f, 0.85f, 0.88f, 1},
    {0.92f, 0.92f, 0.95f, 1},
    {0.75f, 0.75f, 0.8f, 1},
    {1, 1, 1, 1},
    {0.5f, 0.5f, 0.55f, 1},
    {1, 1, 1, 1},
    {0, 0, 0, 1},
    {0, 0, 0, 1},
    {0.3f, 0.5f, 1, 0.35f},
    {0.95f, 0.95f, 0.97f, 1},
    {0.85f, 0.85f, 0.9f, 1},
    {0.1f, 0.1f, 0.12f, 1},
    {0.85f, 0.85f, 0.88f, 1},
    {0.55f, 0.55f, 0.6f, 1},
    {0.35f, 0.35f, 0.4f, 1},
    {1, 1, 1, 1},
    {0.2f, 0.45f, 0.9f, 1},
    {0.85f, 0.9f, 1, 1},
    {0.65f, 0.65f, 0.7f, 1},
    {0, 0, 0, 0.2f},
    {0.98f, 0.98f, 1, 1},
    {0.92f, 0.95f, 1, 1},
    {0.88f, 0.92f, 1, 1},
    {0.1f, 0.1f, 0.12f, 1},
};

// Palette slot of each derived colour; -1 for the fixed ones handled below.
constexpr int32_t kDerivedSlots[ZTheme::kDerivedCount] = {0, 7, 8, 19, 1, 1,  3, 4,
                                                          6, 2, 2, 2,  2, -1, 0};

// The dark and light themes differ only in the palette and shadow passed in; the sizes below are
// common to both. Existing texts are cleared, so initialising a theme again drops them.
void Fill(ZTheme& theme, const ZThemeColor* palette, ZThemeColor shadow) {
    for (int32_t i = 0; i < ZTheme::kPaletteSize; ++i)
        theme.palette[i] = palette[i];
    for (ZString& text : theme.texts)
        text.Clear();
    const float lines[3] = {6, 1, 1};
    const int32_t spacing[8] = {4, 8, 12, 4, 8, 12, 16, 24};
    const float radii[8] = {1, 2, 4, 1, 8, 2, 16, 4};
    const int32_t widths[3] = {120, 200, 320};
    const int32_t fonts[4] = {13, 16, 20, 28};
    for (int32_t i = 0; i < 3; ++i)
        theme.lineMetrics[i] = lines[i];
    for (int32_t i = 0; i < 8; ++i)
        theme.spacing[i] = spacing[i];
    for (int32_t i = 0; i < 8; ++i)
        theme.radii[i] = radii[i];
    for (int32_t i = 0; i < 3; ++i)
        theme.widths[i] = widths[i];
    for (int32_t i = 0; i < 4; ++i)
        theme.fontSizes[i] = fonts[i];
    theme.shadow = shadow;
    // Has to come after the palette copy, which it reads.
    theme.DeriveColors();
}

// The current theme starts with the dark values but is a separate object, so changing it leaves
// the presets as they were.
struct Themes {
    ZTheme current, dark, light;
    Themes() {
        current.InitDark();
        dark.InitDark();
        light.InitLight();
    }
};

// Built on the first call and kept until the program ends, so the pointers returned by the getters
// below stay valid between calls.
Themes& AllThemes() {
    static Themes themes;
    return themes;
}

} // namespace

void ZTheme::InitDark() {
    Fill(*this, kDark, {0, 0, 0, 0.45f});
}

void ZTheme::InitLight() {
    Fill(*this, kLight, {0.06f, 0.08f, 0.12f, 0.16f});
}

void ZTheme::DeriveColors() {
    for (int32_t i = 0; i < kDerivedCount; ++i) {
        int32_t slot = kDerivedSlots[i];
        // For example, derived[3] copies palette[19], while derived[13] has slot -1 and becomes
        // opaque white.
        derived[i] = slot < 0 ? ZThemeColor{1, 1, 1, 1} : palette[slot];
    }
    // Entries 9 to 12 all copy slot 2; these two become translucent versions of it. This must
    // follow the loop, which would overwrite the alpha.
    derived[10].a = 0.16f;
    derived[11].a = 0.38f;
}

ZTheme* ZGetCurrentTheme() {
    return &AllThemes().current;
}
const ZTheme* ZGetDarkPreset() {
    return &AllThemes().dark;
}
const ZTheme* ZGetLightPreset() {
    return &AllThemes().light;
}
