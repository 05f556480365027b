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
        int32_t rw = 0, rh = 0;
        std::string reference;
        ASSERT_TRUE(zimage::NetpbmToRgba(zimage::Tool("djpeg -dct int -nosmooth -pnm " + out), &rw,
                                         &rh, &reference));
        Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_LE(MaxDifference(d.rgba, reference), kTolerance);
    }
}

} // namespace
