// The vector paths of the reconstruction kernels against their plain
// twins, on random input over every block shape, bit depth and value range.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ZAv1ResidualAdd.h"
#include "ZAv1RgbaRow.h"

namespace {

constexpr int kSides[] = {4, 8, 16, 32, 64};

// Residuals up to `span` in magnitude; a few at the int32 extremes.
std::vector<int32_t> RandomResidual(std::mt19937& rng, int32_t span) {
    std::vector<int32_t> res(64 * 64);
    std::uniform_int_distribution<int32_t> value(-span, span);
    for (int32_t& v : res)
        v = value(rng);
    res[5] = INT32_MAX;
    res[70] = INT32_MIN;
    return res;
}

TEST(ZAv1Kernels, AddResidualEqualsThePlainPath) {
    std::mt19937 rng(7);
    constexpr int64_t kStride = 80;
    for (int depth : {8, 10, 12})
        for (int32_t span : {40, 1 << (depth + 1), 70000})
            for (int w : kSides)
                for (int h : kSides)
                    for (int flips = 0; flips < 4; flips++) {
                        std::vector<int32_t> res = RandomResidual(rng, span);
                        std::vector<uint16_t> a(kStride * 66);
                        std::uniform_int_distribution<int> sample(0, (1 << depth) - 1);
                        for (uint16_t& v : a)
                            v = uint16_t(sample(rng));
                        std::vector<uint16_t> b = a;
                        bool rows = flips & 1, cols = flips & 2;
                        ZAv1AddResidual(a.data() + kStride + 1, kStride, res.data(), w, h, rows,
                                        cols, (1 << depth) - 1);
                        ZAv1AddResidualPlain(b.data() + kStride + 1, kStride, res.data(), w, h,
                                             rows, cols, (1 << depth) - 1);
                        ASSERT_EQ(a, b)
                            << depth << " " << span << " " << w << "x" << h << " " << flips;
                    }
}

TEST(ZAv1Kernels, RoundResidualEqualsThePlainPath) {
    std::mt19937 rng(11);
    for (int shift : {0, 1, 4, 12})
        for (int w : kSides)
            for (int h : kSides) {
                std::vector<int32_t> a = RandomResidual(rng, 1 << 29);
                a[5] = 1 << 29;
                a[70] = -(1 << 29);
                std::vector<int32_t> b = a;
                ZAv1RoundResidual(a.data(), w, h, shift);
                ZAv1RoundResidualPlain(b.data(), w, h, shift);
                ASSERT_EQ(a, b) << shift << " " << w << "x" << h;
            }
}

// Every matrix's factors; samples mostly in range, some past 255.
TEST(ZAv1Kernels, RgbaRowEqualsThePlainPath) {
    const ZAv1RgbaFactors factors[] = {
        {22970, -5638, -11700, 29032}, {25802, -3069, -7670, 30402}, {24160, -2696, -9361, 30825}};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(0, 255), wild(0, 65535), pick(0, 15);
    for (const ZAv1RgbaFactors& f : factors)
        for (int32_t width : {1, 7, 8, 9, 16, 31, 64, 333}) {
            std::vector<uint16_t> planes(size_t(width) * 3);
            for (uint16_t& v : planes)
                v = uint16_t(pick(rng) ? sample(rng) : wild(rng));
            planes[0] = 255, planes[size_t(width)] = 0, planes[size_t(width) * 2] = 255;
            std::vector<uint8_t> a(size_t(width) * 4), b(size_t(width) * 4);
            const uint16_t* p = planes.data();
            ZAv1RgbaRowFull8(p, p + width, p + 2 * width, width, f, a.data());
            ZAv1RgbaRowFull8Plain(p, p + width, p + 2 * width, width, f, b.data());
            ASSERT_EQ(a, b) << width << " " << f.kr;
        }
}

} // namespace
