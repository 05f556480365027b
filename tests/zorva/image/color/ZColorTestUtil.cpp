/*
 * Turns RGBA pixels into transicc's text input and its printed numbers back into bytes, and
 * measures how far two such strings differ, with every fourth byte treated as alpha.
 */
#include "ZColorTestUtil.h"

#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace zimage {

std::string Transicc(const std::string& profile, const std::string& pixels) {
    std::string input;
    for (size_t i = 0; i < pixels.size(); i += 4)
        input += std::to_string(uint8_t(pixels[i])) + " " + std::to_string(uint8_t(pixels[i + 1])) +
                 " " + std::to_string(uint8_t(pixels[i + 2])) + "\n";
    std::istringstream out(
        Tool("transicc -i " + profile + " -o '*sRGB' -t1 -n 2>/dev/null", input));
    std::string result = pixels;
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            // Three numbers are read per pixel, in input order. One that cannot be read counts as
            // 0.
            double v = 0;
            out >> v;
            result[i + c] = char(std::lround(std::fmin(255, std::fmax(0, v))));
        }
    return result;
}

int MaxColourDifference(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    // Stops at the shorter string, so a size mismatch is reported without reading past either end.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int d = std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        if (i % 4 == 3)
            EXPECT_EQ(d, 0) << "alpha changed at " << i / 4;
        else
            worst = std::max(worst, d);
    }
    return worst;
}

} // namespace zimage
