// RGBA conversion: matrices, ranges and depths worked out by hand from the
// fixed-point rules, chroma placement per layout and sample position, and
// the refusals. Whole pictures are held to avifdec in ZAvifDecodeTest.
#include "ZAv1ImageToRgba.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Packs the samples as two bytes each in the machine's own byte order, with no padding, so a plane
// holds exactly its stride times its height.
ZBytes Plane(const std::vector<uint16_t>& samples) {
    ZBytes b = ZBytes::WithSize(int32_t(samples.size() * 2), false);
    memcpy(b.WritableData(), samples.data(), samples.size() * 2);
    return b;
}

// A w x h picture of one colour, 4:4:4 (or monochrome without Cb and Cr).
ZAv1Image Solid(int32_t w, int32_t h, int depth, int y, int cb = -1, int cr = -1) {
    // A negative cb selects monochrome, leaving the chroma planes unset. Strides count samples,
    // not bytes: a width of 4 gives a stride of 4 over 8 bytes.
    ZAv1Image im;
    im.width = w;
    im.height = h;
    im.bitDepth = uint8_t(depth);
    im.monochrome = cb < 0;
    int values[3] = {y, cb, cr};
    for (int p = 0; p < (cb < 0 ? 1 : 3); p++) {
        im.planeWidth[p] = im.planeStride[p] = w;
        im.planeHeight[p] = h;
        im.planes[p] = Plane(std::vector<uint16_t>(size_t(w) * h, uint16_t(values[p])));
    }
    return im;
}

} // namespace

TEST(ZAv1ImageToRgba, MatricesRangesAndDepths) {
    // A cb of -1 makes a grey picture, and range 1 means full, 0 limited. Limited 12-bit grey 3000
    // gives (3000 - 256) * 255 / 3504, about 199.7, so 200. Full-range BT.601 with Cr at 0 leaves
    // green 0.714 * 128, about 91, while red falls below zero and clamps.
    struct Case {
        const char* what;
        int depth, y, cb, cr, matrix, range;
        uint8_t r, g, b;
    } cases[] = {
        {"grey limited 8: black", 8, 16, -1, -1, 1, 0, 0, 0, 0},
        {"grey limited 8: below black clamps", 8, 4, -1, -1, 1, 0, 0, 0, 0},
        {"grey limited 8: white", 8, 235, -1, -1, 1, 0, 255, 255, 255},
        {"grey limited 12", 12, 3000, -1, -1, 1, 0, 200, 200, 200},
        {"grey full 8 is the sample", 8, 77, -1, -1, 1, 1, 77, 77, 77},
        {"grey full 12", 12, 2048, -1, -1, 1, 1, 128, 128, 128},
        {"identity limited 8: R from Cr, B from Cb", 8, 235, 16, 128, 0, 0, 130, 255, 0},
        {"BT.601 full 8, negative values round their magnitude", 8, 0, 128, 0, 6, 1, 0, 91, 0},
        {"BT.709 full 8", 8, 200, 90, 170, 1, 1, 255, 187, 129},
        {"BT.2020 limited 10", 10, 500, 300, 700, 9, 0, 205, 107, 14},
        {"BT.709 limited 10 white", 10, 940, 512, 512, 1, 0, 255, 255, 255},
        {"unspecified matrix is BT.601", 8, 0, 128, 0, 2, 1, 0, 91, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZAv1Image im = Solid(3, 2, c.depth, c.y, c.cb, c.cr);
        ZBytes rgba;
        ASSERT_TRUE(ZAv1ImageToRgba(im, &rgba, c.matrix, c.range));
        ASSERT_EQ(rgba.Size(), 3 * 2 * 4);
        // The picture is one colour, so all six pixels must match, with alpha opaque.
        for (int i = 0; i < 6; i++) {
            const uint8_t* px = rgba.Data() + i * 4;
            EXPECT_EQ(px[0], c.r);
            EXPECT_EQ(px[1], c.g);
            EXPECT_EQ(px[2], c.b);
            EXPECT_EQ(px[3], 255);
        }
    }
}

// An argument of -1 means the image's own field is used, and any other value takes its place. The
// second call repeats the same matrix, so the change in green comes from the range alone.
TEST(ZAv1ImageToRgba, OverridesAndTheImagesOwnDescription) {
    ZAv1Image im = Solid(1, 1, 8, 200, 90, 170);
    im.matrixCoefficients = 1;
    im.colorRange = 1;
    ZBytes own, overridden;
    ASSERT_TRUE(ZAv1ImageToRgba(im, &own, -1, -1));
    EXPECT_EQ(own.Data()[1], 187); // BT.709, full range
    ASSERT_TRUE(ZAv1ImageToRgba(im, &overridden, 1, 0));
    EXPECT_NE(overridden.Data()[1], 187); // limited range now
}

TEST(ZAv1ImageToRgba, ChromaPlacement) {
    // 2 x 2 chroma under 4 x 4 (or 3 x 4) luma.
    const uint16_t chroma[4] = {0, 40, 80, 120};
    // The expected values follow from distance weights. Centred 4:2:0 at (1, 1) weighs 9, 3, 3, 1:
    // (0 + 120 + 240 + 120) / 16 = 30. Co-located at (1, 1) averages all four samples to 60. In
    // the last column of an odd width the nearest chroma column counts alone, giving 40 rather
    // than a blend of 30.
    struct Case {
        const char* what;
        int subY, position;
        int32_t x, y, lumaWidth, expected;
    } cases[] = {
        {"4:2:0 centred, top-left clamps", 1, 0, 0, 0, 4, 0},
        {"4:2:0 centred, (1, 1)", 1, 0, 1, 1, 4, 30},
        {"4:2:0 centred, (2, 2)", 1, 0, 2, 2, 4, 90},
        {"4:2:0 vertical, (1, 1)", 1, 1, 1, 1, 4, 40},
        {"4:2:0 co-located, (1, 1)", 1, 2, 1, 1, 4, 60},
        {"4:2:0 odd width, last column", 1, 0, 2, 0, 3, 40},
        {"4:2:2 centred, (0, 0)", 0, 0, 0, 0, 4, 0},
        {"4:2:2 centred, (1, 0)", 0, 0, 1, 0, 4, 10},
        {"4:2:2 co-located, odd x rounds up", 0, 2, 1, 0, 4, 20},
        {"4:2:2 co-located, even x", 0, 2, 2, 1, 4, 120},
        {"4:2:2 odd width, last column", 0, 0, 2, 1, 3, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            ZAv1SampleChroma(chroma, 2, 2, 2, c.x, c.y, c.lumaWidth, 4, 1, c.subY, c.position),
            c.expected);
    }
    // Without subsampling in either direction the chroma sample at the same position is returned
    // as it is.
    EXPECT_EQ(ZAv1SampleChroma(chroma, 2, 2, 2, 1, 1, 2, 2, 0, 0, 0), 120);
}

TEST(ZAv1ImageToRgba, Refusals) {
    // Each case breaks one property of a picture that is otherwise accepted. A stride of 100, for
    // example, asks for 600 bytes over three rows where the plane has 24.
    struct Case {
        const char* what;
        void (*spoil)(ZAv1Image*);
    } cases[] = {
        {"zero width", [](ZAv1Image* im) { im->width = 0; }},
        {"height above 65536", [](ZAv1Image* im) { im->height = 65537; }},
        {"bit depth 9", [](ZAv1Image* im) { im->bitDepth = 9; }},
        {"empty luma", [](ZAv1Image* im) { im->planes[0] = ZBytes(); }},
        {"luma smaller than the picture", [](ZAv1Image* im) { im->planeHeight[0] = 1; }},
        {"luma stride beyond its bytes", [](ZAv1Image* im) { im->planeStride[0] = 100; }},
        {"colour without Cr", [](ZAv1Image* im) { im->planes[2] = ZBytes(); }},
        {"chroma stride beyond its bytes", [](ZAv1Image* im) { im->planeStride[1] = 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's damage does not carry into the next.
        ZAv1Image im = Solid(4, 3, 8, 100, 128, 128);
        c.spoil(&im);
        ZBytes rgba;
        EXPECT_FALSE(ZAv1ImageToRgba(im, &rgba, -1, -1));
    }
    // The limit is a global shared with other tests, so it is saved here and put back at the end.
    // The checks between are EXPECT, which do not return early and skip the restore.
    int64_t saved = ZAv1MaxPixels;
    ZAv1MaxPixels = 11;
    ZAv1Image im = Solid(4, 3, 8, 100, 128, 128);
    ZBytes rgba;
    EXPECT_FALSE(ZAv1ImageToRgba(im, &rgba, -1, -1));
    // The picture has 4 * 3 = 12 pixels, so it is refused at 11 and accepted at 12: the limit
    // itself is allowed.
    ZAv1MaxPixels = 12;
    EXPECT_TRUE(ZAv1ImageToRgba(im, &rgba, -1, -1));
    ZAv1MaxPixels = saved;
}
