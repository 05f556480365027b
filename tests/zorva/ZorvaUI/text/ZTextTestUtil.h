// Fonts and fixtures of the text renderer's tests.
#pragma once

#include "ZFontInfo.h"

#include <string>

namespace ztext {

// A committed fixture from tests/zorva/ZorvaUI/text/data.
std::string FixturePath(const char* name);
// System fonts of the packages the tests install.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// A font file read into memory and opened; the bytes live as long as it.
struct LoadedFont {
    std::string bytes;
    ZFontInfo info;
    bool ok = false;
};
// Reads and opens the font; ok false when either fails.
void LoadFont(const std::string& path, LoadedFont* out);
// Glyph numbers of crafted_composite.ttf by name.
int32_t CraftedGlyph(const char* name);

} // namespace ztext
