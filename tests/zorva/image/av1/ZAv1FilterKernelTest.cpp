// The vector forms of the in-loop filters against their plain forms on
// random input: every bit depth, plane kind, direction and filter size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ZAv1BoxKernels.h"
#include "ZAv1CdefKernels.h"
#include "ZAv1EdgePair.h"
#include "ZAv1PostFilters.h"
#include "ZAv1Tables.h"
#include "ZSysCpu.h"

namespace {

// A plane area around the edge: smooth with a step across the edge and
// noise of a chosen size, so that the flat, wide, narrow and untouched
// outcomes all occur.
struct EdgeArea {
    // The edge sits 12 samples in, so 12 lie before it and 20 from it on. Lines along the edge
    // start at 12 too; the sixteen lines of a quad run from 12 to 27 and stay inside the 32.
    static constexpr int kSide = 32, kCentre = 12;
    std::vector<uint16_t> samples = std::vector<uint16_t>(kSide * kSide);
    uint16_t* q0() { return samples.data() + kCentre * kSide + kCentre; }
};

// Noise is centred on the base: a noise of 4 adds -2 to 2, and a noise of 0 leaves each side
// exactly flat, which is what lets the flat decisions succeed. The step is scaled to the bit
// depth, so -32 becomes -128 at 10 bits.
void Fill(EdgeArea* area, std::mt19937* rng, int bitDepth, bool vertical) {
    int maxValue = (1 << bitDepth) - 1;
    int noises[] = {0, 1, 2, 4, 16, maxValue};
    // Half the areas keep the 8-bit noise size at higher depths. The others scale it up, so the
    // thresholds are met from both sides at every depth.
    int noise = noises[(*rng)() % 6] << ((*rng)() % 2 ? bitDepth - 8 : 0);
    int base = int((*rng)() % uint32_t(maxValue + 1));
    int step = int((*rng)() % 64) - 32;
    for (int y = 0; y < EdgeArea::kSide; y++) {
        for (int x = 0; x < EdgeArea::kSide; x++) {
            bool far = (vertical ? x : y) >= EdgeArea::kCentre;
            int v = base + (far ? step << (bitDepth - 8) : 0) +
                    int((*rng)() % uint32_t(noise + 1)) - noise / 2;
            // Clamping matters because a base near either end of the range plus step and noise can
            // leave it, and the cast to uint16_t would then wrap a small negative value to a huge
            // sample.
            area->samples[size_t(y * EdgeArea::kSide + x)] = uint16_t(v < 0          ? 0
                                                                      : v > maxValue ? maxValue
                                                                                     : v);
        }
    }
}

// Derives the thresholds from a level and a sharpness rather than drawing them freely, so their
// combinations stay consistent. Level 40 with sharpness 5 gives 40 >> 2 = 10, capped at 9 - 5 = 4,
// then blimit 2 * 42 + 4 = 88 and thresh 40 >> 4 = 2.
ZAv1EdgeStrength RandomStrength(std::mt19937* rng) {
    ZAv1EdgeStrength st;
    st.lvl = 1 + int((*rng)() % 63);
    int sharp = int((*rng)() % 8);
    int shift = sharp > 4 ? 2 : sharp > 0 ? 1 : 0;
    int limit = st.lvl >> shift;
    if (sharp > 0 && limit > 9 - sharp) limit = 9 - sharp;
    // Level 1 with sharpness 7 shifts down to 0, so the floor of 1 keeps the limit positive.
    st.limit = limit < 1 ? 1 : limit;
    st.blimit = 2 * (st.lvl + 2) + st.limit;
    st.thresh = st.lvl >> 4;
    return st;
}

// Samples around a block: a base value with noise of a random size, so
// that taps fall both inside and outside the strengths' reach.
std::vector<uint16_t> NoisyArea(std::mt19937* rng, int bitDepth, size_t count) {
    int maxValue = (1 << bitDepth) - 1;
    int noises[] = {1, 4, 16, 64, maxValue};
    // The smallest noise is 1 here, unlike in Fill, so the areas are seldom perfectly flat.
    int noise = noises[(*rng)() % 5] << ((*rng)() % 2 ? bitDepth - 8 : 0);
    int base = int((*rng)() % uint32_t(maxValue + 1));
    std::vector<uint16_t> area(count);
    for (uint16_t& v : area) {
        int x = base + int((*rng)() % uint32_t(noise + 1)) - noise / 2;
        v = uint16_t(x < 0 ? 0 : x > maxValue ? maxValue : x);
    }
    return area;
}

// Adds half of the divisor before shifting, so 6 with n = 2 gives (6 + 2) >> 2 = 2. The zero case
// stands apart because n - 1 would be a negative shift count.
int64_t Round2Wide(int64_t x, int n) {
    return n == 0 ? x : (x + (int64_t(1) << (n - 1))) >> n;
}

// One output of a box filter pass straight from its definition: every
// window summed afresh, weights tested per neighbour.
int32_t BoxModel(const ZAv1LrPiece& piece, int set, int pass, int i, int j) {
    // The radius and eps of a pass sit side by side in the set's row. The window holds n samples:
    // 9 for radius 1, 25 for radius 2.
    int r = Sgr_Params[set][pass * 2], eps = Sgr_Params[set][pass * 2 + 1];
    int n = (2 * r + 1) * (2 * r + 1);
    // Both reciprocals are rounded to nearest in fixed point, scale with 20 fraction bits and
    // oneOverN with 12. For n = 9, oneOverN is (4096 + 4) / 9 = 455; for n = 25 it is 164.
    int64_t scale = ((1 << 20) + n * n * eps / 2) / (n * n * eps);
    int32_t oneOverN = ((1 << 12) + n / 2) / n;
    int shift = piece.bitDepth - 8;
    auto sample = [&](int y, int x) {
        // src points three rows above and three columns left of the block's first sample. That
        // margin is just what the model reaches: one step to a neighbour plus a window radius of
        // up to 2.
        return int32_t(piece.src[(y + 3) * piece.srcStride + x + 3]);
    };
    int64_t a = 0, b = 0;
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            // Pass 0 takes only odd rows. An even row i gets 5, 6, 5 from the rows above and
            // below, 32 in total, while an odd row gets them from itself alone, 16 in total. Pass
            // 1 uses all nine neighbours: five times 4 and four times 3, again 32.
            int weight =
                pass == 0 ? (((i + dy) & 1) ? (dx == 0 ? 6 : 5) : 0) : (dx == 0 || dy == 0 ? 4 : 3);
            if (!weight) continue;
            int32_t sq = 0, sum = 0;
            for (int y = -r; y <= r; y++)
                for (int x = -r; x <= r; x++) {
                    int32_t c = sample(i + dy + y, j + dx + x);
                    // The squares fit 32 bits even at the extreme: 25 samples of 4095 squared come
                    // to about 419 million.
                    sq += c * c;
                    sum += c;
                }
            // Squares and sum are brought back to 8-bit scale, the squares by twice the shift. At
            // 8 bits the shift is 0 and the rounding term would need a negative shift count, hence
            // the test.
            int32_t sqR = shift ? (sq + (1 << (2 * shift - 1))) >> (2 * shift) : sq;
            int32_t d = shift ? (sum + (1 << (shift - 1))) >> shift : sum;
            // This is n times the sum of squares minus the squared sum, zero for a flat window.
            // The two values were rounded separately, so the difference can fall below zero and is
            // held at 0.
            int64_t q = std::max<int64_t>(0, int64_t(sqR) * n - int64_t(d) * d);
            int64_t z = Round2Wide(q * scale, 20);
            // The weight of the sample itself rises with the variance: z = 0 gives 1, z = 1 gives
            // 256 / 2 = 128, z = 3 gives 769 / 4 = 192, and from 255 on it is the full 256.
            int32_t a2 = z >= 255 ? 256 : z == 0 ? 1 : int32_t(((z << 8) + z / 2) / (z + 1));
            // The window mean gets the rest of the 256. It uses the unscaled sum, so the result
            // stays at the picture's own depth.
            int64_t b2 = Round2Wide(int64_t(256 - a2) * sum * oneOverN, 12);
            a += weight * a2;
            b += weight * b2;
        }
    }
    // The weights add up to 16 on odd rows of pass 0 and to 32 elsewhere, so bits is the logarithm
    // of their sum. Shifting by 4 less than the full scale leaves four fraction bits: with every
    // a2 at 256 and a sample of 100, (8192 * 100 + 256) >> 9 = 1600, or 16 * 100.
    int bits = pass == 0 && (i & 1) ? 4 : 5;
    return int32_t(Round2Wide(a * sample(i, j) + b, 8 + bits - 4));
}

TEST(ZAv1FilterKernel, BoxFilterEqualsItsDefinition) {
    std::mt19937 rng(19);
    // The plain form must stay first, as the failure message tells the forms apart by their
    // address against forms[0].
    std::vector<ZAv1BoxKernels> forms = {{ZAv1BoxValuesPlain, ZAv1BoxRowPlain}};
#if defined(__x86_64__)
    // The AVX2 form joins only where the processor has the feature, as running it elsewhere would
    // stop on an illegal instruction.
    if (ZSysCpuHasX86Feature(kZSysX86Avx2)) forms.push_back({ZAv1BoxValuesAvx2, ZAv1BoxRowAvx2});
#endif
    // The widest block of 64, a margin of 3 on either side and 8 spare columns. The 71 rows below
    // likewise cover 64 + 6.
    constexpr int kSrcStride = 64 + 6 + 8;
    for (int trial = 0; trial < 300; trial++) {
        int bitDepth = 8 + 2 * int(rng() % 3);
        std::vector<uint16_t> src = NoisyArea(&rng, bitDepth, size_t(kSrcStride) * 71);
        int w = 1 + int(rng() % 64), h = 1 + int(rng() % 64);
        int set = int(rng() % 16);
        // The first areas take the extremes the sums must hold: all white,
        // and black and white checks (the largest variance).
        uint16_t white = uint16_t((1 << bitDepth) - 1);
        // The test on trial sits in the loop condition, so from trial 32 on the loop does nothing
        // and the noise from NoisyArea stays.
        for (size_t k = 0; k < src.size() && trial < 32; k++)
            src[k] = trial % 2 ? white : uint16_t(((k % kSrcStride) + k / kSrcStride) % 2 * white);
        // The results go to F, so the piece carries no output plane.
        ZAv1LrPiece piece = {src.data(), kSrcStride, w, h, bitDepth, nullptr, 0};
        for (int pass = 0; pass < 2; pass++) {
            // A radius of 0 means there is no such pass in this set, so forms and model are
            // compared only on a real window.
            if (!Sgr_Params[set][pass * 2]) continue;
            for (const ZAv1BoxKernels& kernels : forms) {
                std::vector<int32_t> F(size_t(w * h));
                ZAv1BoxFilterWith(kernels, piece, set, pass, F.data());
                for (int i = 0; i < h; i++)
                    for (int j = 0; j < w; j++)
                        ASSERT_EQ(F[size_t(i * w + j)], BoxModel(piece, set, pass, i, j))
                            << (&kernels == &forms[0] ? "plain" : "vector") << ", trial " << trial
                            << " set " << set << " pass " << pass << " at " << i << "," << j;
            }
        }
    }
}

#if defined(__x86_64__)
// Runs both forms on equal copies and compares the whole area, so a stray write away from the edge
// fails too. The fixed seed makes a failing trial repeatable.
TEST(ZAv1FilterKernel, EdgePairSse2EqualsPlain) {
    std::mt19937 rng(7);
    const int lumaSizes[] = {0, 4, 8, 16}, chromaSizes[] = {0, 4, 8};
    int changed = 0, wide16 = 0;
    for (int trial = 0; trial < 30000; trial++) {
        int bitDepth = 8 + 2 * int(rng() % 3);
        int plane = int(rng() % 2);
        bool vertical = rng() % 2;
        ZAv1EdgePair pair;
        for (int seg = 0; seg < 2; seg++) {
            // Each segment draws its own size and strength, so the two halves of one vector often
            // need different filters. Size 16 is drawn for plane 0 only.
            pair.filterSize[seg] = plane ? chromaSizes[rng() % 3] : lumaSizes[rng() % 4];
            pair.strength[seg] = RandomStrength(&rng);
        }
        EdgeArea plain, vector;
        Fill(&plain, &rng, bitDepth, vertical);
        vector = plain;
        // The filters work in place, so the input is kept to tell later whether anything moved.
        std::vector<uint16_t> before = plain.samples;
        ZAv1FilterEdgePairPlain(plain.q0(), EdgeArea::kSide, vertical, plane, bitDepth, pair);
        ZAv1FilterEdgePairSse2(vector.q0(), EdgeArea::kSide, vertical, plane, bitDepth, pair);
        ASSERT_EQ(plain.samples, vector.samples)
            << "trial " << trial << " depth " << bitDepth << " plane " << plane << " vertical "
            << vertical << " sizes " << pair.filterSize[0] << "/" << pair.filterSize[1];
        changed += plain.samples != before;
        // q4 moves only under the 16-wide filter.
        size_t q4 =
            size_t(plain.q0() - plain.samples.data()) + (vertical ? 4 : 4 * EdgeArea::kSide);
        // Looks at the first line only, which belongs to segment 0. That segment is 16-wide in
        // about one trial in eight, some 3750 of 30000, which leaves ample room above the 500
        // asked for.
        wide16 += plain.samples[q4] != before[q4];
    }
    // The random areas must really exercise the filters.
    EXPECT_GT(changed, 10000);
    EXPECT_GT(wide16, 500);
}

// Four segments at once: every mix of sizes (one segment alone, wide next
// to narrow, all 16-wide) and an area whose noise changes per segment, so
// lanes of one vector take different filters.
TEST(ZAv1FilterKernel, EdgeQuadFormsEqualPlain) {
    std::vector<ZAv1FilterEdgeQuadFn> forms = {ZAv1FilterEdgeQuadByPairs};
    if (ZSysCpuHasX86Feature(kZSysX86Avx2)) forms.push_back(ZAv1FilterEdgeQuadAvx2);
    std::mt19937 rng(23);
    const int lumaSizes[] = {0, 4, 8, 16}, chromaSizes[] = {0, 4, 8};
    int changed = 0, mixed = 0, wide16 = 0;
    for (int trial = 0; trial < 20000; trial++) {
        int bitDepth = 8 + 2 * int(rng() % 3);
        int plane = int(rng() % 2);
        bool vertical = rng() % 2;
        ZAv1EdgeQuad quad;
        for (int seg = 0; seg < 4; seg++) {
            // Segments 0 and 1 go to the first half, 2 and 3 to the second.
            ZAv1EdgePair& half = quad.half[seg / 2];
            half.filterSize[seg % 2] = plane ? chromaSizes[rng() % 3] : lumaSizes[rng() % 4];
            half.strength[seg % 2] = RandomStrength(&rng);
        }
        EdgeArea plain;
        Fill(&plain, &rng, bitDepth, vertical);
        // Each segment's four lines from its own random area.
        for (int seg = 1; seg < 4; seg++) {
            EdgeArea other;
            Fill(&other, &rng, bitDepth, vertical);
            for (int line = seg * 4; line < seg * 4 + 4; line++)
                for (int k = 0; k < EdgeArea::kSide; k++) {
                    size_t at = vertical ? size_t(line * EdgeArea::kSide + k)
                                         : size_t(k * EdgeArea::kSide + line);
                    plain.samples[at + EdgeArea::kCentre * (vertical ? EdgeArea::kSide : 1)] =
                        other.samples[at + EdgeArea::kCentre * (vertical ? EdgeArea::kSide : 1)];
                }
        }
        std::vector<uint16_t> before = plain.samples;
        EdgeArea vector = plain;
        for (int h = 0; h < 2; h++) {
            // The reference is two plain pair calls, the second eight lines further along the
            // edge: eight rows down for a vertical edge, eight columns right for a horizontal one.
            int64_t offset = h * 8 * (vertical ? EdgeArea::kSide : 1);
            ZAv1FilterEdgePairPlain(plain.q0() + offset, EdgeArea::kSide, vertical, plane, bitDepth,
                                    quad.half[h]);
        }
        for (ZAv1FilterEdgeQuadFn form : forms) {
            // Each form filters in place, so the input must be put back before the next one runs.
            vector.samples = before;
            form(vector.q0(), EdgeArea::kSide, vertical, plane, bitDepth, quad);
            ASSERT_EQ(plain.samples, vector.samples)
                << (form == forms[0] ? "pairs" : "AVX2") << ", trial " << trial << " depth "
                << bitDepth << " plane " << plane << " vertical " << vertical << " sizes "
                << quad.half[0].filterSize[0] << "/" << quad.half[0].filterSize[1] << "/"
                << quad.half[1].filterSize[0] << "/" << quad.half[1].filterSize[1];
        }
        changed += plain.samples != before;
        // q4 moves only under the 16-wide filter.
        for (int line = 0; line < 16; line++) {
            size_t q4 = size_t(plain.q0() - plain.samples.data()) +
                        (vertical ? size_t(line * EdgeArea::kSide + 4)
                                  : size_t(4 * EdgeArea::kSide + line));
            // One moved line is enough, and the break keeps wide16 a count of trials, not of
            // lines.
            if (plain.samples[q4] != before[q4]) {
                wide16++;
                break;
            }
        }
        int sizes = 0;
        for (int seg = 0; seg < 4; seg++)
            sizes |= 1 << quad.half[seg / 2].filterSize[seg % 2] / 4;
        // Sizes 0, 4, 8 and 16 set bits 0, 1, 2 and 4. Clearing the lowest set bit leaves
        // something only if two sizes differ: 0, 8, 8, 16 gives 21, and 21 & 20 is 20.
        mixed += (sizes & (sizes - 1)) != 0;
    }
    EXPECT_GT(changed, 15000);
    EXPECT_GT(mixed, 15000);
    EXPECT_GT(wide16, 1000);
}

TEST(ZAv1FilterKernel, CdefDirectionSse2EqualsPlain) {
    std::mt19937 rng(11);
    int seen[8] = {};
    for (int trial = 0; trial < 20000; trial++) {
        int bitDepth = 8 + 2 * int(rng() % 3);
        std::vector<uint16_t> block = NoisyArea(&rng, bitDepth, 8 * 12);
        // Lines of a random direction over part of the blocks.
        if (rng() % 2) {
            // The stripes repeat every four columns and shift by dx / 2 columns per row. Adding 16
            // keeps the sum positive, as 7 * -2 is the lowest offset. Scaling the step gives the
            // same contrast at each depth: up to 56 at 8 bits, 896 at 12.
            int dx = int(rng() % 5) - 2, step = 1 << (bitDepth - 5);
            for (int i = 0; i < 8; i++)
                for (int j = 0; j < 8; j++)
                    block[size_t(i * 12 + j)] = uint16_t(((j * 2 + i * dx + 16) & 7) * step);
        }
        int dirPlain, dirVector;
        int32_t varPlain, varVector;
        ZAv1CdefDirectionPlain(block.data(), 12, bitDepth, &dirPlain, &varPlain);
        ZAv1CdefDirectionSse2(block.data(), 12, bitDepth, &dirVector, &varVector);
        ASSERT_EQ(dirPlain, dirVector) << "trial " << trial;
        ASSERT_EQ(varPlain, varVector) << "trial " << trial;
        // Every direction must turn up at least once, or the agreement above would say nothing
        // about it.
        seen[dirPlain]++;
    }
    for (int d = 0; d < 8; d++)
        EXPECT_GT(seen[d], 0) << "direction " << d;
}

TEST(ZAv1FilterKernel, CdefFilterVectorsEqualPlain) {
    std::mt19937 rng(13);
    bool avx2 = ZSysCpuHasX86Feature(kZSysX86Avx2);
    const int shapes[][2] = {{8, 8}, {4, 4}, {4, 8}, {8, 4}};
    constexpr int kStride = 16;
    int changed = 0;
    for (int trial = 0; trial < 20000; trial++) {
        int bitDepth = 8 + 2 * int(rng() % 3), shift = bitDepth - 8;
        // Twelve rows hold the tallest block of 8 with two rows of margin above and below; the
        // stride of 16 leaves at least two columns on either side.
        std::vector<uint16_t> cur = NoisyArea(&rng, bitDepth, kStride * 12);
        ZAv1CdefArea a;
        a.stride = kStride;
        a.w = shapes[trial % 4][0];
        a.h = shapes[trial % 4][1];
        a.bitDepth = bitDepth;
        // Luma strengths scaled by a variance, chroma ones as coded.
        a.priStr = int(rng() % 16) << shift;
        // The factor runs from 4 to 16 sixteenths, rounded: at 8 bits, 15 becomes (60 + 8) >> 4 =
        // 4 at the lowest and stays 15 at the highest.
        if (rng() % 2) a.priStr = (a.priStr * (4 + int(rng() % 13)) + 8) >> 4;
        const int secondary[] = {0, 1, 2, 4};
        a.secStr = secondary[rng() % 4] << shift;
        a.damping = 3 + int(rng() % 4) + shift - int(rng() % 2);
        a.dir = int(rng() % 8);
        // Blocks at the frame's edges: taps beyond it are dropped.
        const int bounds[] = {0, 1, 2, 2, 2};
        a.top = bounds[rng() % 5];
        a.left = bounds[rng() % 5];
        a.bottom = bounds[rng() % 5];
        a.right = bounds[rng() % 5];
        a.padded = false;
        a.outStride = kStride;
        std::vector<uint16_t> plain(cur.size()), vector(cur.size());
        a.cur = cur.data() + 2 * kStride + 2;
        a.out = plain.data() + 2 * kStride + 2;
        ZAv1CdefFilterPlain(a);
        // Clears the shared output, points a copy of the area at it and compares whole buffers, so
        // writes outside the block show as well. A failed assertion leaves only this lambda, so
        // the remaining forms still run.
        auto check = [&](ZAv1CdefFilterFn filter, const ZAv1CdefArea& area, const char* form) {
            std::fill(vector.begin(), vector.end(), 0);
            ZAv1CdefArea b = area;
            b.out = vector.data() + 2 * kStride + 2;
            filter(b);
            ASSERT_EQ(plain, vector)
                << form << ", trial " << trial << " depth " << bitDepth << " " << a.w << "x" << a.h
                << " strengths " << a.priStr << "/" << a.secStr;
        };
        ZAv1CdefPadBuffer buffer;
        ZAv1CdefArea padded;
        ASSERT_TRUE(ZAv1CdefPad(a, buffer, &padded));
        check(ZAv1CdefFilterSse2, padded, "SSE2 padded");
        if (avx2) check(ZAv1CdefFilterAvx2, padded, "AVX2 padded");
        // The vector forms get the unpadded area only when two samples exist on every side; the
        // other trials reach them through the padded copy alone.
        if (a.top == 2 && a.left == 2 && a.bottom == 2 && a.right == 2) {
            check(ZAv1CdefFilterSse2, a, "SSE2");
            if (avx2) check(ZAv1CdefFilterAvx2, a, "AVX2");
        }
        for (int i = 0; i < a.h; i++)
            for (int j = 0; j < a.w; j++) {
                // Only positions inside the block count, since the output around it stays zero and
                // would differ from cur without any filtering.
                size_t at = size_t((i + 2) * kStride + j + 2);
                changed += plain[at] != cur[at];
            }
    }
    EXPECT_GT(changed, 100000);
}

TEST(ZAv1FilterKernel, WienerSse2EqualsPlain) {
    std::mt19937 rng(17);
    // Three taps are drawn for each of the two directions, both ends of the range included: the
    // middle one is -23 plus 0 to 31, so -23 to 8.
    const int tapMin[3] = {-5, -23, -17}, tapMax[3] = {10, 8, 46};
    constexpr int kSrcStride = 64 + 6 + 8;
    int clipped = 0;
    for (int trial = 0; trial < 3000; trial++) {
        int bitDepth = 8 + 2 * int(rng() % 3);
        std::vector<uint16_t> src = NoisyArea(&rng, bitDepth, size_t(kSrcStride) * 71);
        int8_t coeffs[6];
        for (int k = 0; k < 6; k++)
            coeffs[k] =
                int8_t(tapMin[k % 3] + int(rng() % uint32_t(tapMax[k % 3] - tapMin[k % 3] + 1)));
        int w = 1 + int(rng() % 64), h = 1 + int(rng() % 64);
        // The sentinel lies above every 12-bit sample. Both outputs must keep it outside w x h,
        // and it cannot be mistaken for a clipped value in the count below.
        std::vector<uint16_t> plain(64 * 64, 0xABCD), vector(64 * 64, 0xABCD);
        ZAv1LrPiece piece = {src.data(), kSrcStride, w, h, bitDepth, plain.data(), 64};
        ZAv1WienerFilterPlain(piece, coeffs);
        // Only the output changes between the two calls; source, size and coefficients stay the
        // same.
        piece.out = vector.data();
        ZAv1WienerFilterSse2(piece, coeffs);
        ASSERT_EQ(plain, vector) << "trial " << trial << " depth " << bitDepth << " " << w << "x"
                                 << h;
        for (uint16_t v : plain)
            clipped += v == 0 || v == (1 << bitDepth) - 1;
    }
    // Strong taps on noisy areas reach both clip limits.
    EXPECT_GT(clipped, 1000);
}
#endif

} // namespace
