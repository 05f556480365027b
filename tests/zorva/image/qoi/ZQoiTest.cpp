// QOI both ways against qoiconv, and its edge cases.
#include "ZImageTestUtil.h"
#include "ZQoiFile.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

bool QoiParse(ZQoiFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

std::string QoiFile(uint32_t w, uint32_t h, uint8_t channels, const std::string& ops) {
    std::string s = "qoif";
    PutBe32(s, w);
    PutBe32(s, h);
    s.push_back(char(channels));
    s.push_back(0);
    return s + ops + std::string("\0\0\0\0\0\0\0\1", 8);
}

TEST(ZQoiFile, ParseErrorsAndEdgeCases) {
    ZQoiFile f;
    EXPECT_FALSE(QoiParse(f, QoiFile(1, 1, 4, "").substr(0, 13)));
    EXPECT_STREQ(f.ErrorText().CStr(), "not a QOI (magic mismatch)");
    EXPECT_FALSE(QoiParse(f, QoiFile(1, 1, 4, "").substr(0, 21)));
    EXPECT_STREQ(f.ErrorText().CStr(), "QOI too small for header + end marker");
    EXPECT_EQ(f.ErrorCode(), 3);
    // Two pixels wanted, one operation given.
    EXPECT_FALSE(QoiParse(f, QoiFile(2, 1, 4, "\xc0")));
    EXPECT_STREQ(f.ErrorText().CStr(), "QOI decode failed");
    EXPECT_EQ(f.ErrorCode(), 5);
    // Operations past the last pixel are ignored.
    ASSERT_TRUE(QoiParse(f, QoiFile(1, 1, 4, "\xfe\x01\x02\x03\xc5\xc5")));
    EXPECT_EQ(f.PixelAt(0, 0), 0xff010203u);
    // An RGBA operation running into the end marker refuses the file.
    EXPECT_FALSE(QoiParse(f, QoiFile(1, 1, 4, "\xff\x01")));
    // A run of the start pixel enters the index: INDEX 53 then gives it back, opaque black.
    ASSERT_TRUE(QoiParse(f, QoiFile(2, 1, 4, "\xc0\x35")));
    EXPECT_EQ(f.PixelAt(1, 0), 0xff000000u);
    // Pictures over 2^28 pixels are refused before anything is allocated.
    EXPECT_FALSE(QoiParse(f, QoiFile(1 << 15, 1 << 14, 4, std::string(100, '\xfd'))));
}

TEST(ZQoiFile, EncoderChoices) {
    // 255 -> 0 in red is -255, not +1: a 4-byte RGB operation.
    uint8_t fall[8] = {255, 10, 10, 255, 0, 10, 10, 255};
    std::string a = String(ZQoiEncode(fall, 2, 1, 4, 0));
    EXPECT_EQ(a.substr(14, 8), std::string("\xfe\xff\x0a\x0a\xfe\x00\x0a\x0a", 8));
    // 63 equal pixels after the first: RUN 62 (0xFD), then a run of 1.
    std::vector<uint8_t> same(64 * 4, 7);
    std::string b = String(ZQoiEncode(same.data(), 64, 1, 4, 0));
    EXPECT_EQ(b.substr(14, b.size() - 22), std::string("\xff\x07\x07\x07\x07\xfd\xc0", 7));
    // Three channels read with alpha 255 and written back with four.
    ZQoiFile f;
    ASSERT_TRUE(QoiParse(f, QoiFile(1, 1, 3, "\xfe\x09\x08\x07")));
    ZQoiFile again;
    ASSERT_TRUE(QoiParse(again, String(f.Serialize())));
    EXPECT_EQ(again.Header().channels, 4);
    EXPECT_EQ(again.PixelAt(0, 0), 0xff090807u);
}

// qoiconv reads what we write, and we read what it writes.
TEST(ZQoiFile, BothWaysWithQoiconv) {
    for (const char* name : {"png_rgba8_adam7.png", "png_palette4_trns.png", "png_rgb8.png"}) {
        SCOPED_TRACE(name);
        std::string png = FixturePath(name), qoi = TempPath(std::string(name) + ".qoi");
        Tool("qoiconv " + png + " " + qoi);
        int32_t w = 0, h = 0;
        std::string expected;
        ASSERT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + png), &w, &h, &expected));
        ZQoiFile f;
        ASSERT_TRUE(QoiParse(f, Tool("cat " + qoi)));
        EXPECT_EQ(String(f.Pixels()), expected);
        std::string ours = TempPath(std::string(name) + ".ours.qoi"),
                    back = TempPath(std::string(name) + ".back.png");
        WriteFile(ours, String(f.Serialize()));
        Tool("qoiconv " + ours + " " + back);
        std::string again;
        ASSERT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + back), &w, &h, &again));
        // qoiconv drops alpha when every pixel is opaque.
        EXPECT_EQ(again, expected);
    }
}

} // namespace
