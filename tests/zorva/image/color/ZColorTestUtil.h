// LittleCMS's transicc as the reference of the colour tests.
#pragma once

#include <string>

namespace zimage {

// transicc's relative colorimetric sRGB result for each RGBA pixel, rounded
// and clamped to bytes; alpha copied.
std::string Transicc(const std::string& profile, const std::string& pixels);
// Largest difference of any colour byte; alpha must be identical.
int MaxColourDifference(const std::string& a, const std::string& b);

} // namespace zimage
