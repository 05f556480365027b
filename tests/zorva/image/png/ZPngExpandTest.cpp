#include "ZPngExpand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The vector and paired-store paths against the one-pixel rule at every
// length around their steps, from unaligned input, with the input ending
// exactly at its last pixel so an over-read shows under ASan.
TEST(ZPngExpand, MatchesOnePixelRule) {
    std::mt19937 rng(3);
    uint32_t table[256];
    for (auto& t : table)
        t = rng();
    for (int64_t pixels = 0; pixels < 120; pixels++) {
        int64_t offset = pixels % 5;
        std::vector<uint8_t> rgb(size_t(offset + 3 * pixels)), idx(size_t(offset + pixels));
        for (auto& b : rgb)
            b = uint8_t(rng());
        for (auto& b : idx)
            b = uint8_t(rng());
        std::vector<uint8_t> got(size_t(4 * pixels) + 1, 0xAB), want(got);
        const uint8_t* in = rgb.data() + offset;
        for (int64_t i = 0; i < pixels; i++) {
            memcpy(&want[size_t(4 * i)], in + 3 * i, 3);
            want[size_t(4 * i + 3)] = 255;
        }
        ZPngRgbToRgba(in, got.data(), pixels);
        ASSERT_EQ(got, want) << "rgb " << pixels;
        in = idx.data() + offset;
        for (int64_t i = 0; i < pixels; i++)
            memcpy(&want[size_t(4 * i)], &table[in[i]], 4);
        ZPngIndexToRgba(in, table, got.data(), pixels);
        ASSERT_EQ(got, want) << "palette " << pixels;
    }
}

} // namespace
