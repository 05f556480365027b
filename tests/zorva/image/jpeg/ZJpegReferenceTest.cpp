// Every committed JPEG fixture (cjpeg sampling factors, restarts, grey, RGB,
// optimised tables, 16-bit tables, odd sizes, progressive scripts, Adobe
// CMYK and YCCK) decodes through the front end to within 3 levels of
// djpeg -dct int -nosmooth, and a few pictures made now with cjpeg do too.
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZJpegTestUtil.h"

#include <gtest/gtest.h>

using namespace zjpeg;

namespace {

constexpr int32_t kTolerance = 3;

// Our decode of `file` (written at `path`) against djpeg's, w x h.
void ExpectLikeDjpeg(const std::string& file, const std::string& path, int32_t w, int32_t h) {
    int32_t rw = 0, rh = 0;
    std::string reference;
    ASSERT_TRUE(zimage::NetpbmToRgba(zimage::Tool("djpeg -dct int -nosmooth -pnm " + path), &rw,
                                     &rh, &reference));
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_LE(MaxDifference(d.rgba, reference), kTolerance);
}

TEST(ZJpegReference, FixturesMatchDjpeg) {
    std::vector<FixtureEntry> all = Fixtures();
    ASSERT_GE(all.size(), 25u);
    for (const FixtureEntry& e : all) {
        SCOPED_TRACE(e.name);
        std::string file = Jpeg(e.name);
        int32_t w = 0, h = 0;
        ZBytes px;
        bool progressive = true;
        ASSERT_TRUE(ZDecodeImageRgbaEx(reinterpret_cast<const uint8_t*>(file.data()),
                                       uint32_t(file.size()), ZString(), &w, &h, &px,
                                       &progressive));
        EXPECT_EQ(w, e.width);
        EXPECT_EQ(h, e.height);
        EXPECT_EQ(progressive, e.marker == 0xC2);
        std::string rgba = zimage::String(px);
        EXPECT_LE(MaxDifference(rgba, Reference(e.name)), kTolerance);
        for (size_t i = 3; i < rgba.size(); i += 4)
            ASSERT_EQ(uint8_t(rgba[i]), 255);
    }
}

// Random pictures and options, encoded and decoded by the tools in this run.
TEST(ZJpegReference, FreshPicturesMatchDjpeg) {
    static const char* const kOptions[] = {
        "-sample 2x2 -restart 3B",
        "-sample 2x1 -optimize",
        "-sample 1x1 -quality 97",
        "-progressive -sample 2x2",
        "-progressive -sample 1x1 -restart 1",
        "-grayscale -quality 30",
        "-progressive -sample 4x1",
    };
    std::string in = zimage::TempPath("fresh.ppm"), out = zimage::TempPath("fresh.jpg");
    uint32_t seed = 7;
    for (const char* options : kOptions) {
        SCOPED_TRACE(options);
        seed = seed * 1103515245 + 12345;
        int32_t w = 1 + int32_t(seed >> 8) % 70, h = 1 + int32_t(seed >> 20) % 50;
        std::string ppm = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        for (int32_t i = 0; i < w * h * 3; i++) {
            seed = seed * 1103515245 + 12345;
            ppm += char((i % (w * 3)) * 3 + (i / (w * 3)) * 5 + int32_t(seed >> 27));
        }
        zimage::WriteFile(in, ppm);
        zimage::Tool(std::string("cjpeg ") + options + " -outfile " + out + " " + in);
        std::string file = zimage::Tool("cat " + out);
        ExpectLikeDjpeg(file, out, w, h);
    }
}

// A greyscale file whose one component declares 2 x 2, 1 x 2 or 2 x 1
// sampling, as scanners write them: sequential and progressive, with and
// without restarts.
TEST(ZJpegReference, GreyWithSamplingFactorsMatchesDjpeg) {
    static const struct {
        const char* options;
        uint8_t factors;
    } kCases[] = {
        {"-sample 2x2", 0x22},
        {"-sample 1x2 -restart 2B", 0x12},
        {"-sample 2x1", 0x21},
        {"-progressive -sample 2x2", 0x22},
        {"-progressive -sample 1x2 -restart 1B", 0x12},
        {"-progressive -sample 2x1", 0x21},
    };
    // Odd block counts both ways: 5 x 3 blocks, where MCUs of two blocks
    // would need 6 x 4.
    int32_t w = 37, h = 21;
    std::string ppm = "P6 37 21 255\n";
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            ppm += {char(x * 5 + y * 3), char(x * y), char(255 - y * 7)};
    std::string in = zimage::TempPath("grey.ppm"), out = zimage::TempPath("grey.jpg");
    zimage::WriteFile(in, ppm);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.options);
        zimage::Tool(std::string("cjpeg -grayscale ") + c.options + " -outfile " + out + " " + in);
        std::string file = zimage::Tool("cat " + out);
        Split split = SplitFile(file);
        int32_t sof = FindSegment(split, 0xC0);
        if (sof < 0) sof = FindSegment(split, 0xC2);
        ASSERT_GE(sof, 0);
        // Marker, length, precision, height, width, count, then the one component.
        ASSERT_EQ(uint8_t(split.segments[size_t(sof)][9]), 1);
        ASSERT_EQ(uint8_t(split.segments[size_t(sof)][11]), c.factors);
        ExpectLikeDjpeg(file, out, w, h);
    }
}

} // namespace
