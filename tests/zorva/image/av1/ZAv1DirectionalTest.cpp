// The vector directional zones against their plain twins: every angle a
// mode and its delta reach, every block shape and bit depth, upsampled
// edges where the block is small enough to upsample them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ZAv1DirectionalKernels.h"
#include "generated/ZAv1PredictionTables.h"

namespace {

constexpr int64_t kDirectionalStride = 72;

struct DirectionalCase {
    int depth, log2W, log2H, angle, upAbove, upLeft;
};

// Random samples over the whole edge stores, a few at the range's ends.
void RandomEdges(std::mt19937& rng, int depth, ZAv1IntraEdges* e) {
    std::uniform_int_distribution<int32_t> sample(0, (1 << depth) - 1);
    for (int i = 0; i < kEdgeLength; i++) {
        e->aboveStore[i] = sample(rng);
        e->leftStore[i] = sample(rng);
    }
    e->above = e->aboveStore + kEdgeOrigin;
    e->left = e->leftStore + kEdgeOrigin;
    e->above[0] = e->left[3] = (1 << depth) - 1;
    e->above[2] = e->left[0] = 0;
}

// Both paths into planes holding the same sentinel, so samples written
// outside the block show too.
void ExpectSamePrediction(const DirectionalCase& c, const ZAv1IntraEdges& e) {
    std::vector<uint16_t> a(kDirectionalStride * 67, 0xBEEF), b = a;
    ZAv1IntraBlock vec = {a.data() + kDirectionalStride + 1,
                          int32_t(kDirectionalStride),
                          1 << c.log2W,
                          1 << c.log2H,
                          c.log2W,
                          c.log2H,
                          c.depth};
    ZAv1IntraBlock plain = vec;
    plain.out = b.data() + kDirectionalStride + 1;
    if (c.angle < 90) {
        int32_t dx = Dr_Intra_Derivative[c.angle];
        ZAv1DirectionalAbove(vec, e.above, dx, c.upAbove);
        ZAv1DirectionalAbovePlain(plain, e.above, dx, c.upAbove);
    } else if (c.angle < 180) {
        int32_t dx = Dr_Intra_Derivative[180 - c.angle], dy = Dr_Intra_Derivative[c.angle - 90];
        ZAv1DirectionalBoth(vec, e.above, e.left, dx, dy, c.upAbove, c.upLeft);
        ZAv1DirectionalBothPlain(plain, e.above, e.left, dx, dy, c.upAbove, c.upLeft);
    } else {
        int32_t dy = Dr_Intra_Derivative[270 - c.angle];
        ZAv1DirectionalLeft(vec, e.left, dy, c.upLeft);
        ZAv1DirectionalLeftPlain(plain, e.left, dy, c.upLeft);
    }
    ASSERT_EQ(a, b) << "depth " << c.depth << " " << (1 << c.log2W) << "x" << (1 << c.log2H)
                    << " angle " << c.angle << " up " << c.upAbove << c.upLeft;
}

std::vector<int> Angles() {
    std::vector<int> angles;
    for (int mode = 1; mode <= 8; mode++)
        for (int delta = -3; delta <= 3; delta++) {
            int angle = Mode_To_Angle[mode] + 3 * delta;
            if (angle != 90 && angle != 180) angles.push_back(angle);
        }
    return angles;
}

TEST(ZAv1Directional, ZonesEqualThePlainPath) {
    std::mt19937 rng(11);
    ZAv1IntraEdges e;
    for (int depth : {8, 10, 12})
        for (int log2W = 2; log2W <= 6; log2W++)
            for (int log2H = 2; log2H <= 6; log2H++)
                for (int angle : Angles()) {
                    RandomEdges(rng, depth, &e);
                    ExpectSamePrediction({depth, log2W, log2H, angle, 0, 0}, e);
                }
}

// Upsampling only happens for blocks of w + h <= 16; the edges hold twice
// the samples then, and zone 2 may upsample either edge or both.
TEST(ZAv1Directional, UpsampledZonesEqualThePlainPath) {
    std::mt19937 rng(23);
    ZAv1IntraEdges e;
    for (int depth : {8, 10, 12})
        for (int log2W = 2; log2W <= 3; log2W++)
            for (int log2H = 2; log2H <= 3; log2H++)
                for (int angle : Angles())
                    for (int up = 1; up <= 3; up++) {
                        RandomEdges(rng, depth, &e);
                        ExpectSamePrediction({depth, log2W, log2H, angle, up & 1, up >> 1}, e);
                    }
}

} // namespace
