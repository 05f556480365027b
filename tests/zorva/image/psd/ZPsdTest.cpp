// PSD and PSB composite decoding rules.
#include "ZPsd.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// The defaults describe a 1 x 1 RGB document with 8-bit samples and no compression, so a test sets
// only the fields it is about. Nothing checks that the fields agree with each other, which is what
// lets the tests build broken documents.
struct PsdDoc {
    uint16_t version = 1, channels = 3, depth = 8, mode = 3, compression = 0;
    uint32_t width = 1, height = 1;
    std::string modeData, data;
    std::string Bytes() const {
        std::string s = "8BPS";
        PutBe16(s, version);
        // Six reserved bytes, which the format wants to be zero.
        s += std::string(6, '\0');
        PutBe16(s, channels);
        // Height comes before width in the header, the reverse of the order in which the fields
        // are declared.
        PutBe32(s, height);
        PutBe32(s, width);
        PutBe16(s, depth);
        PutBe16(s, mode);
        // The colour mode section is preceded by its length. It is empty except in indexed
        // documents, where it holds the palette.
        PutBe32(s, uint32_t(modeData.size()));
        s += modeData;
        // An empty image resources section.
        PutBe32(s, 0);
        // The layer section's length is 8 bytes in version 2 and 4 bytes in version 1. This extra
        // zero word is its upper half, without which a PSB reader would take the compression field
        // as part of the length.
        if (version == 2) PutBe32(s, 0);
        PutBe32(s, 0);
        PutBe16(s, compression);
        return s + data;
    }
};

bool PsdDecode(const PsdDoc& d, std::string* rgba, int32_t* w = nullptr) {
    std::string s = d.Bytes();
    int32_t dw = 0, dh = 0;
    ZBytes px;
    bool ok = ZPsdDecodeRgba(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()), &dw,
                             &dh, &px);
    // `rgba` is written only on success, so after a refused document it still holds the result of
    // the previous decode.
    if (ok) *rgba = String(px);
    if (w) *w = dw;
    return ok;
}

template <class F>
PsdDoc PsdWith(F change) {
    // Every call starts from a new default document, so changes made for one case cannot leak into
    // the next.
    PsdDoc d;
    change(d);
    return d;
}

TEST(ZPsd, HeaderLimits) {
    // These documents carry no pixel data, so a header is accepted on its fields alone, without
    // regard to whether the picture is there.
    auto header = [](PsdDoc d) {
        std::string s = d.Bytes();
        return ZPsdReadHeader(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()),
                              nullptr);
    };
    EXPECT_TRUE(header(PsdWith([](PsdDoc& d) { d.width = 30000; })));
    EXPECT_FALSE(header(PsdWith([](PsdDoc& d) { d.width = 30001; })));
    // Version 2 raises the limit on each side from 30000 to 300000. Each limit is tested with the
    // last value allowed and the first one refused.
    EXPECT_TRUE(header(PsdWith([](PsdDoc& d) {
        d.version = 2;
        d.height = 300000;
    })));
    EXPECT_FALSE(header(PsdWith([](PsdDoc& d) {
        d.version = 2;
        d.height = 300001;
    })));
    EXPECT_FALSE(header(PsdWith([](PsdDoc& d) { d.mode = 5; })));
    EXPECT_FALSE(header(PsdWith([](PsdDoc& d) { d.channels = 57; })));
}

TEST(ZPsd, DecodeRules) {
    std::string rgba;
    // 1-bit and 32-bit documents have valid headers but do not decode.
    EXPECT_FALSE(PsdDecode(PsdWith([](PsdDoc& d) {
                               d.depth = 1;
                               d.data = "xyz";
                           }),
                           &rgba));
    EXPECT_FALSE(PsdDecode(PsdWith([](PsdDoc& d) {
                               d.depth = 32;
                               // Three channels of 4 bytes each make 12, so the data is complete
                               // and the refusal comes from the depth alone.
                               d.data = std::string(12, 'x');
                           }),
                           &rgba));
    // RGB with 5 channels: the fourth is alpha, the fifth is ignored.
    ASSERT_TRUE(PsdDecode(PsdWith([](PsdDoc& d) {
                              d.channels = 5;
                              // Channels are stored one after another as whole planes. With a
                              // single pixel each plane is one byte, so the string reads like an
                              // interleaved pixel.
                              d.data = "RGBAZ";
                          }),
                          &rgba));
    EXPECT_EQ(rgba, "RGBA");
    // Grey: one channel opaque, two with alpha.
    ASSERT_TRUE(PsdDecode(PsdWith([](PsdDoc& d) {
                              d.mode = 1;
                              d.channels = 1;
                              d.data = "g";
                          }),
                          &rgba));
    EXPECT_EQ(rgba, "ggg\xff");
    ASSERT_TRUE(PsdDecode(PsdWith([](PsdDoc& d) {
                              d.mode = 1;
                              d.channels = 2;
                              d.data = "ga";
                          }),
                          &rgba));
    EXPECT_EQ(rgba, "ggga");
    // Indexed needs the 768-byte palette.
    EXPECT_FALSE(PsdDecode(PsdWith([](PsdDoc& d) {
                               d.mode = 2;
                               d.channels = 1;
                               // One byte short of the 768 that 256 colours need.
                               d.modeData = std::string(767, 'p');
                               d.data = "\1";
                           }),
                           &rgba));
    std::string palette(768, '\0');
    // The palette is planar too: 256 reds, 256 greens, then 256 blues. Entry 1 therefore lies at
    // offsets 1, 257 and 513.
    palette[1] = 'r', palette[257] = 'g', palette[513] = 'b';
    ASSERT_TRUE(PsdDecode(PsdWith([&](PsdDoc& d) {
                              d.mode = 2;
                              d.channels = 1;
                              d.modeData = palette;
                              d.data = "\1";
                          }),
                          &rgba));
    EXPECT_EQ(rgba, "rgb\xff");
    // CMYK stored inverted: no ink is white, full black ink is black.
    ASSERT_TRUE(PsdDecode(PsdWith([](PsdDoc& d) {
                              d.mode = 4;
                              d.channels = 4;
                              d.data = "\xff\xff\xff\xff";
                          }),
                          &rgba));
    EXPECT_EQ(rgba, "\xff\xff\xff\xff");
    ASSERT_TRUE(PsdDecode(PsdWith([](PsdDoc& d) {
                              d.mode = 4;
                              d.channels = 4;
                              // The fourth byte is black, and 0 means full ink because the values
                              // are inverted. The length is given so that the zero byte is kept.
                              d.data = std::string("\xff\xff\xff\0", 4);
                          }),
                          &rgba));
    EXPECT_EQ(rgba, std::string("\0\0\0\xff", 4));
    // 16-bit samples keep their high byte.
    ASSERT_TRUE(PsdDecode(PsdWith([](PsdDoc& d) {
                              d.depth = 16;
                              // Samples are big-endian, so the letters are the high bytes that
                              // survive and the digits are the low bytes that are dropped.
                              d.data = "R1G2B3";
                          }),
                          &rgba));
    EXPECT_EQ(rgba, "RGB\xff");
}

TEST(ZPsd, PackBitsRowsMustFillTheirRowExactly) {
    // 2 x 1 grey: counts table (16-bit in PSD, 32-bit in PSB), then rows.
    auto doc = [](uint16_t version, const std::string& row) {
        PsdDoc d;
        d.version = version;
        d.mode = 1;
        d.channels = 1;
        d.width = 2;
        d.compression = 1;
        // The table has one count per row and channel, which here is a single entry. Its width
        // must follow the version, or the reader would take the wrong bytes for the row.
        if (version == 1)
            PutBe16(d.data, uint32_t(row.size()));
        else
            PutBe32(d.data, uint32_t(row.size()));
        d.data += row;
        return d;
    };
    std::string rgba;
    for (uint16_t version : {1, 2}) {
        // A control byte n above 128 repeats the next byte 257 - n times: 0xff gives 2 copies,
        // exactly the row width.
        ASSERT_TRUE(PsdDecode(doc(version, "\xff"
                                           "q"),
                              &rgba))
            << version; // repeat 2
        EXPECT_EQ(rgba, "qqq\xffqqq\xff");
        // 0x80 does nothing and consumes no data. 0x01 then copies the next two bytes as they are.
        ASSERT_TRUE(PsdDecode(doc(version, std::string("\x80\x01"
                                                       "ab",
                                                       4)),
                              &rgba)); // 128 is skipped
        EXPECT_EQ(rgba, "aaa\xff"
                        "bbb\xff");
        // Control byte 0 copies a single byte, leaving the second pixel unfilled.
        EXPECT_FALSE(PsdDecode(doc(version, std::string("\0a", 2)), &rgba)); // one byte short
        // 0xfe asks for 257 - 254 = 3 copies in a row of 2, which must be refused and not cut to
        // fit.
        EXPECT_FALSE(PsdDecode(doc(version, "\xfeq"), &rgba));               // one byte over
    }
}

} // namespace
