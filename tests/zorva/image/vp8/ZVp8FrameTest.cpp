// Hand-made VP8 key frames (header fields, segments, partitions, filter
// deltas) against dwebp's planes, and the frames the decoder refuses.
#include "ZVp8Frame.h"
#include "ZImageTestUtil.h"
#include "ZVp8Blocks.h"
#include "ZVp8Writer.h"
#include "ZWebpCodecs.h"
#include "ZWebpTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

using namespace zimage;

namespace {

// Gives the planes that dwebp decodes from the same payload, as the reference. The name picks the
// temporary file, so each frame is given its own.
std::string DwebpPlanes(const std::string& payload, const std::string& name) {
    std::string path = TempPath(name + ".webp");
    WriteFile(path, Vp8WebpFile(payload));
    return Tool("dwebp -quiet " + path + " -yuv -o -");
}

// One frame to compare: set changes a spec that already holds the defaults and the test's width.
struct Vp8FrameCase {
    const char* name;
    std::function<void(Vp8FrameSpec*)> set;
};

} // namespace

TEST(ZVp8Frame, HandMadeFramesAgainstDwebp) {
    const Vp8FrameCase cases[] = {
        {"no filter", [](Vp8FrameSpec*) {}},
        {"normal filter", [](Vp8FrameSpec* s) { s->filterLevel = 20, s->sharpness = 2; }},
        {"normal filter, high level",
         [](Vp8FrameSpec* s) { s->filterLevel = 50, s->sharpness = 6, s->baseQ = 100; }},
        {"simple filter", [](Vp8FrameSpec* s) { s->simpleFilter = true, s->filterLevel = 30; }},
        {"odd size, last column B_PRED",
         [](Vp8FrameSpec* s) { s->width = 33, s->height = 17, s->filterLevel = 10; }},
        {"scale bits ignored", [](Vp8FrameSpec* s) { s->scaleBits = 3; }},
        {"segments, delta mode",
         [](Vp8FrameSpec* s) {
             // Segments 1 and 2 shift the quantiser down and up. For the filter, segment 3 reaches
             // 20 + 15 = 35, while segment 1 would reach 20 - 25 = -5 and so needs the clamp at 0.
             s->segmentation = true, s->filterLevel = 20;
             s->segmentQuant[1] = -20, s->segmentQuant[2] = 30, s->segmentFilter[3] = 15;
             s->segmentFilter[1] = -25;
         }},
        {"segments, absolute mode, one quantiser not sent",
         [](Vp8FrameSpec* s) {
             // In absolute mode the segment values replace the frame's instead of being added. 127
             // and 63 are the highest quantiser index and filter level, and segment 1 shows what
             // applies when no quantiser is sent.
             s->segmentation = true, s->absoluteSegments = true, s->filterLevel = 12;
             s->segmentQuant[0] = 60, s->segmentQuantSent[1] = false, s->segmentQuant[2] = 5;
             s->segmentQuant[3] = 127, s->segmentFilter[0] = 40, s->segmentFilter[2] = 63;
         }},
        {"frame level 0 beats segment levels",
         [](Vp8FrameSpec* s) {
             // The frame's filter level stays as in the "no filter" case, although segments 0 and
             // 1 ask for 40.
             s->segmentation = true, s->absoluteSegments = true;
             s->segmentFilter[0] = s->segmentFilter[1] = 40, s->segmentQuant[0] = 10;
         }},
        {"4 partitions", [](Vp8FrameSpec* s) { s->height = 64, s->partitionsLog2 = 2; }},
        {"8 partitions, fewer rows",
         [](Vp8FrameSpec* s) { s->height = 48, s->partitionsLog2 = 3; }},
        {"filter deltas sent",
         [](Vp8FrameSpec* s) {
             s->filterLevel = 20, s->deltaAdjust = true, s->deltaUpdate = true;
             s->intraDelta = -7, s->bpredDelta = 12;
         }},
        {"filter deltas on, none sent",
         [](Vp8FrameSpec* s) { s->filterLevel = 20, s->deltaAdjust = true; }},
    };
    int32_t i = 0;
    for (const Vp8FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vp8FrameSpec spec;
        // Set before the case runs, so that a case can choose its own width, as the 33 x 17 one
        // does.
        spec.width = 64;
        spec.tokenSeed = i;
        c.set(&spec);
        std::string payload = MakeVp8Frame(spec);
        std::string ours = Vp8Planes(payload);
        // Without this check, two failed decodes would compare equal as empty strings.
        ASSERT_FALSE(ours.empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary planes. The i++
        // here also moves the token seed on for the next case.
        EXPECT_TRUE(ours == DwebpPlanes(payload, "frame" + std::to_string(i++)));
    }
}

TEST(ZVp8Frame, FilterDeltasStartAtZero) {
    // Delta adjustment on without an update: dwebp filters as with no
    // adjustment at all, not with +2 for intra and +4 more for B_PRED.
    Vp8FrameSpec off;
    off.width = 64, off.filterLevel = 18;
    // Both copies are taken after the size and filter level are set, so the three frames differ
    // only in their deltas.
    Vp8FrameSpec onNoUpdate = off, plusTwoFour = off;
    onNoUpdate.deltaAdjust = true;
    plusTwoFour.deltaAdjust = plusTwoFour.deltaUpdate = true;
    plusTwoFour.intraDelta = 2, plusTwoFour.bpredDelta = 4;
    std::string reference = DwebpPlanes(MakeVp8Frame(onNoUpdate), "deltas-on");
    EXPECT_TRUE(reference == DwebpPlanes(MakeVp8Frame(off), "deltas-off"));
    // Shows that deltas of 2 and 4 would change this picture; without it, the equalities around it
    // could hold for a frame on which deltas have no effect.
    EXPECT_FALSE(reference == DwebpPlanes(MakeVp8Frame(plusTwoFour), "deltas-2-4"));
    EXPECT_TRUE(Vp8Planes(MakeVp8Frame(onNoUpdate)) == reference);
}

TEST(ZVp8Frame, ShortLastPartitionDecodesFromZeros) {
    Vp8FrameSpec spec;
    // 48 rows of pixels are 3 macroblock rows, dealt out in turn to 2 partitions, so the last
    // partition carries the middle row alone. Just success and the output size, 48 * 48 * 4 bytes,
    // are checked, not the pixels.
    spec.width = 48, spec.height = 48, spec.partitionsLog2 = 1, spec.cutLastPartition = 20;
    std::string payload = MakeVp8Frame(spec);
    ZBytes px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ZVp8Decode(U8(payload), int32_t(payload.size()), &px, &w, &h));
    EXPECT_EQ(px.Size(), 48 * 48 * 4);
}

TEST(ZVp8Frame, Refusals) {
    Vp8FrameSpec base;
    std::string good = MakeVp8Frame(base);
    // Each call patches a fresh copy of the good frame, given pairs of byte position and new
    // value.
    auto with = [&](std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        std::string s = good;
        for (auto [at, byte] : bytes)
            s[at] = char(byte);
        return s;
    };
    Vp8FrameSpec colour = base, table = base;
    colour.colourSpace1 = true;
    // Eight partitions need a table of seven 3-byte sizes, 21 bytes in all.
    table.partitionsLog2 = 3, table.shortSizeTable = true;
    uint8_t tag0 = uint8_t(good[0]);
    // Bytes 0 to 2 are the frame tag: bit 0 marks an interframe, and the top 19 bits hold the
    // first partition's size. Masking with 0x1f and clearing bytes 1 and 2 makes that size 0,
    // while 0xff in byte 2 makes it at least 522240. The start code follows in bytes 3 to 5, then
    // width and height with two scale bits on top of each; 0xc0 in byte 9 sets only scale bits, so
    // the height is still 0.
    const struct {
        const char* what;
        std::string payload;
    } refusals[] = {
        {"10 bytes", good.substr(0, 10)},
        {"interframe", with({{0, uint8_t(tag0 | 1)}})},
        {"empty first partition", with({{0, uint8_t(tag0 & 0x1f)}, {1, 0}, {2, 0}})},
        {"first partition past the end", with({{2, 0xff}})},
        {"start code", with({{4, 0x02}})},
        {"zero width", with({{6, 0}, {7, 0}})},
        {"zero height, scale bits set", with({{8, 0}, {9, 0xc0}})},
        {"colour space 1", MakeVp8Frame(colour)},
        {"size table past the end", MakeVp8Frame(table)},
    };
    ZBytes px;
    int32_t w = 0, h = 0;
    // The unpatched frame must decode first; otherwise the refusals below would prove nothing
    // about the bytes changed.
    ASSERT_TRUE(ZVp8Decode(U8(good), int32_t(good.size()), &px, &w, &h));
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(ZVp8Decode(U8(r.payload), int32_t(r.payload.size()), &px, &w, &h));
    }
    EXPECT_FALSE(ZVp8Decode(nullptr, 100, &px, &w, &h));
}

TEST(ZVp8Frame, ColourConversionWeights) {
    // Groups of 8 with 13-bit weights (two at a time where AVX2 runs, so 27
    // and 45 also take the single-group path), then the last pixels with
    // 16-bit weights; every Y, U, V value shows up.
    for (int32_t w : {19, 27, 45}) {
        // Chroma width rounds up for odd widths. Width 19 gives cw = 10 and grouped = 16, which
        // leaves 3 pixels for the second formula.
        const int32_t h = 400, cw = (w + 1) / 2, grouped = w & ~7;
        std::mt19937 random{uint32_t(w)};
        std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * h), v(size_t(cw) * h);
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane)
                b = uint8_t(random());
        // The frame only points into the vectors, so they have to outlive the conversion.
        ZVp8Frame f;
        f.header.width = w, f.header.height = h;
        f.y = y.data(), f.u = u.data(), f.v = v.data();
        f.yStride = w, f.uvStride = cw;
        std::vector<uint8_t> out(size_t(w) * h * 4);
        ZVp8ConvertToRgba(f, out.data());
        auto clamp = [](int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
        for (int32_t row = 0; row < h; row++)
            for (int32_t x = 0; x < w; x++) {
                int32_t Y = y[size_t(row * w + x)], U = u[size_t((row >> 1) * cw + (x >> 1))];
                int32_t V = v[size_t((row >> 1) * cw + (x >> 1))];
                int32_t want[4] = {0, 0, 0, 255};
                if (x < grouped) {
                    // Adding 4096, half of 1 << 13, rounds to nearest. For white, Y = 235 with
                    // neutral chroma, the sum is 219 * 9536 + 4096 = 2092480, which shifts down to
                    // 255.
                    want[0] = clamp((9536 * (Y - 16) + 13074 * (V - 128) + 4096) >> 13);
                    want[1] =
                        clamp((9536 * (Y - 16) - 3203 * (U - 128) - 6660 * (V - 128) + 4096) >> 13);
                    want[2] = clamp((9536 * (Y - 16) + 16532 * (U - 128) + 4096) >> 13);
                } else {
                    // The constants fold in the offsets and the rounding: 14575936 is 16 * 76284 +
                    // 128 * 104595 - 32768. The weights are not exact multiples of the 13-bit ones
                    // (9536 * 8 is 76288), so results can differ by one and each pixel has to be
                    // checked against the formula for its column.
                    want[0] = clamp((76284 * Y + 104595 * V - 14575936) >> 16);
                    want[1] = clamp((76284 * Y - 25624 * U - 53281 * V + 8912064) >> 16);
                    want[2] = clamp((76284 * Y + 132252 * U - 18116032) >> 16);
                }
                const uint8_t* got = &out[size_t(row * w + x) * 4];
                for (int32_t c = 0; c < 4; c++)
                    ASSERT_EQ(got[c], want[c])
                        << "width " << w << " row " << row << " x " << x << " channel " << c;
            }
    }
}

TEST(ZVp8Frame, TrueMotionPredictionClampsEachPixel) {
    // Random edges reach both clamps; blocks on the top row and the left
    // column take the fixed values outside the frame.
    const int32_t stride = 40;
    std::mt19937 random{5};
    // 16 is the luma block size and 8 the chroma one. The positions cover a block inside the
    // plane, one at each border and one in the corner.
    for (int32_t size : {16, 8})
        for (auto [x, y] : {std::pair{16, 16}, {0, 16}, {16, 0}, {0, 0}}) {
            // The whole plane is compared at the end, so a write outside the block fails the test
            // too. With stride 40, a block ending at 32 leaves room on its right and below.
            std::vector<uint8_t> plane(size_t(stride) * stride);
            for (uint8_t& b : plane)
                b = uint8_t(random());
            std::vector<uint8_t> want = plane;
            auto at = [&](int32_t px, int32_t py) { return plane[size_t(py * stride + px)]; };
            // The top row wins over the left column for the corner. At (0, 0) each pixel is
            // therefore 129 + 127 - 127 = 129; elsewhere on the top row the prediction equals the
            // left pixel, and elsewhere in the left column the pixel above.
            int32_t corner = y == 0 ? 127 : x == 0 ? 129 : at(x - 1, y - 1);
            for (int32_t r = 0; r < size; r++)
                for (int32_t c = 0; c < size; c++) {
                    int32_t above = y > 0 ? at(x + c, y - 1) : 127;
                    int32_t left = x > 0 ? at(x - 1, y + r) : 129;
                    want[size_t((y + r) * stride + x + c)] =
                        uint8_t(std::clamp(left + above - corner, 0, 255));
                }
            ZVp8PredictBlock(plane.data(), stride, x, y, size, kZVp8Tm);
            EXPECT_EQ(plane, want) << "size " << size << " at " << x << "," << y;
        }
}

TEST(ZVp8Frame, TransformsOfDcAndOfExtremeValues) {
    // A DC alone spreads evenly: (dc + 4) >> 3 from the DCT, (dc + 3) >> 3
    // from the Walsh-Hadamard transform.
    for (int16_t dc : {int16_t(-2048), int16_t(-5), int16_t(0), int16_t(4), int16_t(2047)}) {
        // The value 4 tells the two roundings apart: (4 + 4) >> 3 is 1, but (4 + 3) >> 3 is 0.
        // Negative values round down, so -5 gives -1 from both.
        int16_t in[16] = {dc}, out[16];
        ZVp8InverseDct(in, out);
        for (int16_t v : out)
            EXPECT_EQ(v, (dc + 4) >> 3);
        ZVp8InverseWht(in, out);
        for (int16_t v : out)
            EXPECT_EQ(v, (dc + 3) >> 3);
    }
    // Damaged data can carry any 16-bit values: no overflow on the way.
    int16_t extreme[16], out[16];
    for (int32_t i = 0; i < 16; i++)
        extreme[i] = int16_t(i % 3 ? -32768 : 32767);
    // The results are not compared with anything. Signed overflow is undefined behaviour, which a
    // build with a sanitizer can report here.
    ZVp8InverseDct(extreme, out);
    ZVp8InverseWht(extreme, out);
}

TEST(ZVp8Frame, PairTransformEqualsScalarWithinItsLimit) {
    // Every sign pattern of +-2048 (where the 16-bit lanes come nearest to
    // overflowing), then random blocks, dense and sparse, beside each other.
    std::mt19937 random{11};
    // The input holds two blocks one after the other, while the output places them side by side in
    // rows of 8. Coefficient position 6 of the second block is thus found at pair[1][6].
    auto check = [](const int16_t in[32]) {
        int16_t pair[4][8], one[16];
        ASSERT_TRUE(ZVp8InverseDctPair(in, pair));
        for (int32_t half = 0; half < 2; half++) {
            ZVp8InverseDct(in + 16 * half, one);
            for (int32_t i = 0; i < 16; i++)
                ASSERT_EQ(pair[i / 4][4 * half + i % 4], one[i]) << "block " << half << " at " << i;
        }
    };
    int16_t in[32];
    for (int32_t signs = 0; signs < 65536; signs++) {
        for (int32_t i = 0; i < 16; i++) {
            // Bit i of signs picks the sign of coefficient i, so the loop covers all 65536
            // patterns in the first block, with random values from -2048 to 2048 in the second.
            in[i] = int16_t(signs >> i & 1 ? -2048 : 2048);
            in[16 + i] = int16_t(int32_t(random() % 4097) - 2048);
        }
        check(in);
    }
    for (int32_t round = 0; round < 20000; round++) {
        // Odd rounds span -2048 to 2048 and even ones -100 to 100; about a third of the
        // coefficients are drawn, the others are 0.
        int32_t range = round % 2 ? 4097 : 201;
        for (int16_t& v : in)
            v = random() % 3 == 0 ? int16_t(int32_t(random() % uint32_t(range)) - range / 2) : 0;
        check(in);
    }
    // One coefficient past the limit is left to the scalar transform.
    int16_t beyond[32] = {};
    int16_t pair[4][8];
    // -32768 matters on its own: its magnitude does not fit in 16 bits, so a limit check by
    // absolute value could miss it. The positions fall in both blocks.
    for (int16_t v : {int16_t(2049), int16_t(-2049), int16_t(32767), int16_t(-32768)})
        for (int32_t at : {0, 5, 31}) {
            beyond[at] = v;
            EXPECT_FALSE(ZVp8InverseDctPair(beyond, pair)) << v << " at " << at;
            // Put back to 0 so that one coefficient at a time is past the limit.
            beyond[at] = 0;
        }
}

TEST(ZVp8Frame, ResidualAdditionClampsEachPixel) {
    std::mt19937 random{12};
    for (int32_t width : {4, 8}) {
        // A stride wider than the block leaves bytes to its right that must stay as they were; the
        // comparison of whole planes covers them.
        const int32_t stride = 13;
        std::vector<uint8_t> plane(size_t(stride) * 4), want;
        int16_t residual[4][8];
        for (uint8_t& p : plane)
            p = uint8_t(random());
        for (auto& row : residual)
            for (int16_t& r : row)
                r = int16_t(int32_t(random() % 1200) - 600);
        want = plane;
        for (int32_t r = 0; r < 4; r++)
            for (int32_t c = 0; c < width; c++) {
                int32_t v = want[size_t(r * stride + c)] + residual[r][c];
                want[size_t(r * stride + c)] = uint8_t(std::clamp(v, 0, 255));
            }
        // The 8 is the distance between residual rows, which stays the same when only 4 columns
        // are added.
        ZVp8AddResidual(residual[0], 8, width, plane.data(), stride);
        EXPECT_EQ(plane, want) << "width " << width;
    }
    // The fused pair transform and the DC-only pair add what the separate
    // steps would.
    for (int32_t round = 0; round < 200; round++) {
        const int32_t stride = 8;
        std::vector<uint8_t> plane(32), want;
        for (uint8_t& p : plane)
            p = uint8_t(random());
        int16_t in[32] = {}, residual[4][8];
        // At most 1000 either way, within the limit of the pair transform, so both calls below
        // must accept the block.
        for (int16_t& v : in)
            v = random() % 2 ? int16_t(int32_t(random() % 2001) - 1000) : 0;
        want = plane;
        ASSERT_TRUE(ZVp8InverseDctPair(in, residual));
        // The separate steps build want while the fused call works on plane, both from the same
        // starting pixels.
        ZVp8AddResidual(residual[0], 8, 8, want.data(), stride);
        ASSERT_TRUE(ZVp8AddInverseDctPair(in, plane.data(), stride));
        EXPECT_EQ(plane, want);
        int32_t a = int32_t(random() % 4097) - 2048, b = int32_t(random() % 4097) - 2048;
        for (int32_t i = 0; i < 32; i++) {
            // Columns 0 to 3 of each row take a and columns 4 to 7 take b, each rounded as a lone
            // DC: -2048 adds -256. The sum starts from want, which already matches plane after the
            // fused step.
            int32_t v = want[size_t(i)] + ((((i % 8) < 4 ? a : b) + 4) >> 3);
            want[size_t(i)] = uint8_t(std::clamp(v, 0, 255));
        }
        ZVp8AddDcPair(a, b, plane.data(), stride);
        EXPECT_EQ(plane, want);
    }
}
