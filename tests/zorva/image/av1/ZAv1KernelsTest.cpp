// The vector paths of the reconstruction kernels against their plain
// twins, on random input over every block shape, bit depth and value range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ZAv1Constants.h"
#include "ZAv1IntraKernels.h"
#include "ZAv1ResidualAdd.h"
#include "ZAv1RgbaRow.h"
#include "ZAv1Transform1D.h"
#include "ZSysCpu.h"

namespace {

// Feeds identical copies of random input to each vectorised kernel and its plain twin, then
// demands that the two output buffers match exactly. Whole planes are compared rather than just
// the block, so a write outside the block in one path also fails the test. Blocks start one row
// and one column into the plane, which leaves a border on every side to reveal such writes. The
// column transforms are also checked against a one-dimensional reference built column by column.
// Each test seeds its own generator with a constant, so a failing case can be repeated.
constexpr int kSides[] = {4, 8, 16, 32, 64};

// Residuals up to `span` in magnitude; a few at the int32 extremes.
std::vector<int32_t> RandomResidual(std::mt19937& rng, int32_t span) {
    std::vector<int32_t> res(64 * 64);
    std::uniform_int_distribution<int32_t> value(-span, span);
    for (int32_t& v : res)
        v = value(rng);
    // The residual is read with a row stride of 64, so index 5 is row 0, column 5 and index 70 is
    // row 1, column 6. Blocks 8 or more wide meet both extremes, while blocks 4 wide meet neither.
    res[5] = INT32_MAX;
    res[70] = INT32_MIN;
    return res;
}

// A plane of `stride` x 66 random samples of the given depth: room for a
// 64x64 block one row and one column in.
std::vector<uint16_t> RandomPlane(std::mt19937& rng, int64_t stride, int depth) {
    // One row above the block, up to 64 rows of block and one row below make 66. The stride must
    // be at least 66 for the same border on the left and right.
    std::vector<uint16_t> plane(size_t(stride) * 66);
    std::uniform_int_distribution<int> sample(0, (1 << depth) - 1);
    for (uint16_t& v : plane)
        v = uint16_t(sample(rng));
    return plane;
}

TEST(ZAv1Kernels, AddResidualEqualsThePlainPath) {
    std::mt19937 rng(7);
    constexpr int64_t kStride = 80;
    // The middle span is twice the sample range, 512 at 8 bits, so sums often clip at both ends.
    // The span of 70000 needs more than 16 bits, which catches a path that narrows the residual by
    // dropping its high bits.
    for (int depth : {8, 10, 12})
        for (int32_t span : {40, 1 << (depth + 1), 70000})
            for (int w : kSides)
                for (int h : kSides)
                    for (int flips = 0; flips < 4; flips++) {
                        std::vector<int32_t> res = RandomResidual(rng, span);
                        std::vector<uint16_t> a = RandomPlane(rng, kStride, depth);
                        std::vector<uint16_t> b = a;
                        // Bit 0 of the counter mirrors rows and bit 1 mirrors columns, so 0 to 3
                        // covers all four combinations.
                        bool rows = flips & 1, cols = flips & 2;
                        ZAv1AddResidual(a.data() + kStride + 1, kStride, res.data(), w, h, rows,
                                        cols, (1 << depth) - 1);
                        ZAv1AddResidualPlain(b.data() + kStride + 1, kStride, res.data(), w, h,
                                             rows, cols, (1 << depth) - 1);
                        ASSERT_EQ(a, b)
                            << depth << " " << span << " " << w << "x" << h << " " << flips;
                    }
}

// A flat residual: small values, the sample range's ends and int32 extremes.
TEST(ZAv1Kernels, AddConstantEqualsThePlainPath) {
    std::mt19937 rng(11);
    constexpr int64_t kStride = 80;
    for (int depth : {8, 10, 12}) {
        // A value of top or -top drives any sample to a limit, and top + 1 goes one past it. 40000
        // does not fit a signed 16-bit lane, and INT32_MAX plus a positive sample does not fit 32
        // bits, so a plain 32-bit sum would wrap instead of clipping.
        int32_t top = (1 << depth) - 1;
        for (int32_t value :
             {0, 1, -1, 37, -200, top, -top, top + 1, 40000, -40000, INT32_MAX, INT32_MIN})
            for (int w : kSides)
                for (int h : kSides) {
                    std::vector<uint16_t> a = RandomPlane(rng, kStride, depth);
                    std::vector<uint16_t> b = a;
                    ZAv1AddConstant(a.data() + kStride + 1, kStride, value, w, h, top);
                    ZAv1AddConstantPlain(b.data() + kStride + 1, kStride, value, w, h, top);
                    ASSERT_EQ(a, b) << depth << " " << value << " " << w << "x" << h;
                }
    }
}

// The column pass adding into the plane against the stored columns added
// by the plain path, full 16-bit inputs, 8- and 10-bit samples.
TEST(ZAv1Kernels, DctColumnsAddEqualsStoreThenAdd) {
    std::mt19937 rng(17);
    constexpr int64_t kStride = 72;
    for (int depth : {8, 10})
        for (int n = 2; n <= 6; n++)
            for (int w : {8, 16, 24, 64}) {
                // The span stops at -32767, so -32768 gets in only through the clamp below, which
                // turns the planted INT32_MAX and INT32_MIN into the two ends of the 16-bit range.
                std::vector<int32_t> block = RandomResidual(rng, 32767);
                for (int32_t& v : block)
                    v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
                // Both transforms must start from the same coefficients, and the storing one works
                // in place, so it gets its own copy.
                std::vector<int32_t> stored = block;
                std::vector<uint16_t> a = RandomPlane(rng, kStride, depth), b = a;
                ZAv1PlaneAdd add = {a.data() + kStride + 1, kStride, (1 << depth) - 1};
                ASSERT_TRUE(ZAv1InverseDctColumnsAdd(block.data(), n, w, 4, add));
                // The arguments 16 and 4 are the column clamp in bits and the final rounding
                // shift. The adding form takes only the shift, and it is compared here at the
                // depths whose column clamp is 16 bits.
                ZAv1InverseDctColumns(stored.data(), n, w, 16, 4);
                ZAv1AddResidualPlain(b.data() + kStride + 1, kStride, stored.data(), w, 1 << n,
                                     false, false, (1 << depth) - 1);
                ASSERT_EQ(a, b) << depth << " n " << n << " w " << w;
            }
    std::vector<int32_t> rows(64 * 64);
    std::vector<uint16_t> plane(64 * 64);
    // A width of 4 is refused with false, so a caller has to look at the result before relying on
    // the plane having been updated.
    EXPECT_FALSE(ZAv1InverseDctColumnsAdd(rows.data(), 3, 4, 4, {plane.data(), 64, 255}));
}

TEST(ZAv1Kernels, RoundClampRowEqualsThePlainPath) {
    std::mt19937 rng(13);
    for (int clampBits : {16, 18, 20})
        for (int shift : {0, 1, 2})
            for (int w : kSides) {
                std::vector<int32_t> in = RandomResidual(rng, 1 << (clampBits + 2));
                // in[2] lands one past the upper clamp after the shift: with 16 bits and shift 1
                // it is 65536, which becomes 32768 and must clamp to 32767. Its negative lands
                // exactly on the lower limit and must survive.
                in[0] = (1 << 30) - 1, in[1] = -(1 << 30), in[2] = (1 << (clampBits - 1)) << shift;
                // This also overwrites the planted INT32_MAX, and the planted INT32_MIN at index
                // 70 lies beyond the widest row of 64. No value read is therefore so large that
                // adding the rounding term would overflow.
                in[5] = -in[2];
                // Both outputs start as 9, so a path that writes beyond w entries differs from one
                // that does not.
                std::vector<int32_t> a(64, 9), b(64, 9);
                ZAv1RoundClampRow(in.data(), w, shift, clampBits, a.data());
                ZAv1RoundClampRowPlain(in.data(), w, shift, clampBits, b.data());
                ASSERT_EQ(a, b) << clampBits << " " << shift << " " << w;
            }
}

// Each predictor into two planes, the vector path and the plain one, from
// the same random edges (extremes included) at every shape and depth.
TEST(ZAv1Kernels, IntraPredictorsEqualThePlainPath) {
    constexpr int64_t kStride = 72;
    enum Kind { kFill, kVertical, kHorizontal, kSmooth, kSmoothV, kSmoothH, kPaeth };
    std::mt19937 rng(5);
    for (int depth : {8, 10, 12})
        for (int log2W = 2; log2W <= 6; log2W++)
            for (int log2H = 2; log2H <= 6; log2H++)
                for (int kind = kFill; kind <= kPaeth; kind++) {
                    int32_t top = (1 << depth) - 1;
                    std::uniform_int_distribution<int32_t> sample(0, top);
                    ZAv1IntraEdges e;
                    // The edge pointers sit kEdgeOrigin entries into their stores, which makes
                    // index -1, the corner, a valid access. The loop below fills from there
                    // through 127, enough for the 128 neighbours that a 64x64 block can have along
                    // one edge.
                    e.above = e.aboveStore + kEdgeOrigin;
                    e.left = e.leftStore + kEdgeOrigin;
                    for (int i = -1; i < 128; i++) {
                        e.above[i] = sample(rng);
                        e.left[i] = sample(rng);
                    }
                    // Planting the largest sample in one edge and zero in the other makes sure
                    // that both ends of the range occur in every case, since random draws alone
                    // could miss them.
                    e.above[1] = top, e.left[2] = 0;
                    std::vector<uint16_t> a(kStride * 66, 7), b(kStride * 66, 7);
                    ZAv1IntraBlock block = {a.data() + kStride + 1,
                                            int32_t(kStride),
                                            1 << log2W,
                                            1 << log2H,
                                            log2W,
                                            log2H,
                                            depth};
                    // The copy keeps the shape, stride and depth and changes only the output
                    // pointer, so the two paths cannot be handed different geometry.
                    ZAv1IntraBlock plain = block;
                    plain.out = b.data() + kStride + 1;
                    int32_t v = sample(rng);
                    switch (kind) {
                    case kFill:
                        ZAv1IntraFill(block, v), ZAv1IntraFillPlain(plain, v);
                        break;
                    case kVertical:
                        ZAv1IntraVertical(block, e.above), ZAv1IntraVerticalPlain(plain, e.above);
                        break;
                    case kHorizontal:
                        ZAv1IntraHorizontal(block, e.left), ZAv1IntraHorizontalPlain(plain, e.left);
                        break;
                    case kPaeth:
                        ZAv1IntraPaeth(block, e.above, e.left);
                        ZAv1IntraPaethPlain(plain, e.above, e.left);
                        break;
                    // The three smooth kinds share one kernel and differ only in the mode passed
                    // to it, so they are mapped to prediction modes here instead of having a case
                    // each.
                    default: {
                        int mode = kind == kSmooth    ? SMOOTH_PRED
                                   : kind == kSmoothV ? SMOOTH_V_PRED
                                                      : SMOOTH_H_PRED;
                        ZAv1IntraSmooth(block, e.above, e.left, mode);
                        ZAv1IntraSmoothPlain(plain, e.above, e.left, mode);
                    }
                    }
                    ASSERT_EQ(a, b) << "kind " << kind << " depth " << depth << " " << (1 << log2W)
                                    << "x" << (1 << log2H);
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
            // The three planes lie one after another, width samples each, so they start at offsets
            // 0, width and 2 * width.
            std::vector<uint16_t> planes(size_t(width) * 3);
            // pick returns zero about once in sixteen draws, and only then is a sample taken from
            // the full 16-bit range.
            for (uint16_t& v : planes)
                v = uint16_t(pick(rng) ? sample(rng) : wild(rng));
            // The first pixel is fixed at 255, 0, 255, so every width, even 1, has a pixel made of
            // range ends.
            planes[0] = 255, planes[size_t(width)] = 0, planes[size_t(width) * 2] = 255;
            std::vector<uint8_t> a(size_t(width) * 4), b(size_t(width) * 4);
            const uint16_t* p = planes.data();
            ZAv1RgbaRowFull8Plain(p, p + width, p + 2 * width, width, f, b.data());
            ZAv1RgbaRowFull8(p, p + width, p + 2 * width, width, f, a.data());
            ASSERT_EQ(a, b) << width << " " << f.kr;
#if defined(__SSE2__)
            // Each vector path alone, on the pixels it claims.
            for (bool avx2 : {false, true}) {
                // Running AVX2 instructions on a processor without them would end the test with an
                // illegal instruction, so the check has to come before the call.
                if (avx2 && !ZSysCpuHasX86Feature(kZSysX86Avx2)) continue;
                std::vector<uint8_t> c(size_t(width) * 4, 0);
                int32_t done =
                    avx2 ? ZAv1RgbaRowFull8Avx2(p, p + width, p + 2 * width, width, f, c.data())
                         : ZAv1RgbaRowFull8Sse2(p, p + width, p + 2 * width, width, f, c.data());
                // Each path handles whole groups only, 16 pixels for AVX2 and 8 for SSE2, and
                // returns how many it finished. At width 31 that is 16 and 24, and at width 7 it
                // is 0 for both.
                EXPECT_EQ(done, width & ~(avx2 ? 15 : 7));
                // Only the finished pixels are compared, at four bytes each, because the tail is
                // left to the caller.
                ASSERT_TRUE(std::equal(c.begin(), c.begin() + 4 * done, b.begin()))
                    << width << " " << f.kr << (avx2 ? " avx2" : " sse2");
            }
#endif
        }
}

} // namespace

// Column passes given few live rows (the forms that drop the steps on
// known zeros) against the one-column plain transform, stored and added,
// at each depth's column clamp, with values at the clamp ends mixed in so
// that every saturating step is reached.
TEST(ZAv1Kernels, DctColumnsWithFewLiveRowsEqualThePlainTransform) {
    std::mt19937 rng(23);
    constexpr int64_t kStride = 72;
    for (int depth : {8, 10, 12})
        for (int n = 4; n <= 6; n++)
            for (int live :
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 32, 33, 64})
                for (int w : {8, 16, 24, 64}) {
                    SCOPED_TRACE(testing::Message() << "depth " << depth << " n " << n << " live "
                                                    << live << " w " << w);
                    // The column clamp is depth + 6 bits but at least 16, so depths 8 and 10 use
                    // 16 and depth 12 uses 18. Inputs then run from -32768 to 32767, or from
                    // -131072 to 131071.
                    int r = depth == 12 ? 18 : 16, h = 1 << n;
                    // A block cannot have more live rows than its height, so for n = 4 the counts
                    // above 16 are skipped.
                    if (live > h) continue;
                    int32_t limit = 1 << (r - 1);
                    std::uniform_int_distribution<int32_t> value(-limit, limit - 1);
                    std::vector<int32_t> block(64 * 64, 0);
                    for (int i = 0; i < live; i++)
                        for (int j = 0; j < w; j++) {
                            // About a quarter of the values sit at each clamp end and the
                            // remaining half are spread over the range. Rows from live onwards
                            // stay zero, which is what the live argument promises to the
                            // transform.
                            int pick = int(rng() % 4);
                            block[size_t(i) * 64 + j] = pick == 0   ? -limit
                                                        : pick == 1 ? limit - 1
                                                                    : value(rng);
                        }
                    std::vector<int32_t> expected(64 * 64, 0);
                    for (int j = 0; j < w; j++) {
                        // Each column is gathered into its own array and run through the
                        // one-dimensional transform, which is told nothing about zero rows. Adding
                        // 8 before the shift by 4 rounds to nearest with halves going up: 24 gives
                        // 2 and -24 gives -1.
                        int32_t T[64];
                        for (int i = 0; i < h; i++)
                            T[i] = block[size_t(i) * 64 + j];
                        ZAv1InverseDct(T, n, r);
                        for (int i = 0; i < h; i++)
                            expected[size_t(i) * 64 + j] = (T[i] + 8) >> 4;
                    }
                    std::vector<int32_t> stored = block;
                    ZAv1InverseDctColumns(stored.data(), n, w, r, 4, live);
                    for (int i = 0; i < h; i++)
                        for (int j = 0; j < w; j++)
                            ASSERT_EQ(stored[size_t(i) * 64 + j], expected[size_t(i) * 64 + j])
                                << "row " << i << " column " << j;
                    // The adding form is exercised only with the 16-bit column clamp, so 12-bit
                    // depth ends with the stored comparison.
                    if (r != 16) continue;
                    std::vector<uint16_t> a = RandomPlane(rng, kStride, depth), b = a;
                    ZAv1PlaneAdd add = {a.data() + kStride + 1, kStride, (1 << depth) - 1};
                    ASSERT_TRUE(ZAv1InverseDctColumnsAdd(block.data(), n, w, 4, add, live));
                    // The expected residual from the one-dimensional transform is added here, not
                    // the stored output, so the adding form is judged independently of the storing
                    // form.
                    ZAv1AddResidualPlain(b.data() + kStride + 1, kStride, expected.data(), w, h,
                                         false, false, (1 << depth) - 1);
                    ASSERT_EQ(a, b);
                }
}
