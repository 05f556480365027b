// BMP parse checks, masks, decode rules and the three header forms written.
#include "ZBmpFile.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// Fields of a BMP file, by default 1 x 1 at 24 bits. Bytes() writes the 14-byte file header and a
// 40-byte info header whatever infoSize says, so a case can declare a false size without shifting
// the fields after it.
struct Bmp {
    int32_t width = 1, height = 1, infoSize = 40;
    uint16_t planes = 1, bits = 24;
    uint32_t compression = 0, colours = 0, dataOffset = 0, imageSize = 0;
    std::string extra; // after the 40-byte info header: masks, palette, pixels
    std::string Bytes() const {
        std::string s = "BM";
        // The file size field stays 0, so the cases that load also show that the parser accepts a
        // zero there.
        PutLe32(s, 0);
        PutLe32(s, 0);
        PutLe32(s, dataOffset);
        PutLe32(s, uint32_t(infoSize));
        PutLe32(s, uint32_t(width));
        PutLe32(s, uint32_t(height));
        PutLe16(s, planes);
        PutLe16(s, bits);
        PutLe32(s, compression);
        PutLe32(s, imageSize);
        s += std::string(8, '\0');
        PutLe32(s, colours == 0 ? 0 : colours);
        PutLe32(s, 0);
        // A larger infoSize is padded with zeros: 56 adds 16 bytes at 54 to 69, where the mask
        // tests later write. A smaller one such as 12 changes only the declared value.
        s += std::string(size_t(infoSize > 40 ? infoSize - 40 : 0), '\0');
        return s + extra;
    }
};

bool BmpParse(ZBmpFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

// Starts from a file that parses: the four bytes of extra are one 24-bit pixel and its row
// padding. The change runs after extra is set, so it can replace those bytes too.
template <class F>
Bmp BmpWith(F change) {
    Bmp b;
    b.extra = "abcd";
    change(b);
    return b;
}

// Rows alter the valid base file and expect an error number and text: 4 for an empty buffer or
// missing magic, 3 for data that ends too early, 6 for a header value that is not accepted.
TEST(ZBmpFile, ParseChecksInOrder) {
    ExpectParseErrors<ZBmpFile>({
        {"empty", "", 4, "null or empty buffer"},
        {"no magic", "XM" + std::string(60, '\0'), 4, "not a BMP (missing 'BM' magic)"},
        {"53 bytes", BmpWith([](Bmp&) {}).Bytes().substr(0, 53), 3, "BMP too small for headers"},
        {"core header", BmpWith([](Bmp& b) { b.infoSize = 12; }).Bytes(), 6,
         "BITMAPINFOHEADER too small (need >= 40)"},
        {"huge header", BmpWith([](Bmp& b) { b.infoSize = 4097; }).Bytes(), 6,
         "BITMAPINFOHEADER too large (> 4096 byte)"},
        {"header past data",
         BmpWith([](Bmp& b) {
             // The headers would need 14 + 124 = 138 bytes. The cut at 100 leaves the file short
             // of that but above the 54 bytes whose absence gives the earlier "too small" error.
             b.infoSize = 124;
             b.extra = "";
         })
             .Bytes()
             .substr(0, 100),
         3, "info header truncated"},
        {"offset overlap", BmpWith([](Bmp& b) { b.dataOffset = 20; }).Bytes(), 6,
         "dataOffset overlaps headers"},
        {"width 0", BmpWith([](Bmp& b) { b.width = 0; }).Bytes(), 6,
         "width invalid (must be 1..2^30)"},
        {"height 2^30 + 1", BmpWith([](Bmp& b) { b.height = (1 << 30) + 1; }).Bytes(), 6,
         "height invalid (0 / INT_MIN / > 2^30)"},
        {"planes 2", BmpWith([](Bmp& b) { b.planes = 2; }).Bytes(), 6,
         "planes must be 1 (BMP spec)"},
        {"bits 2", BmpWith([](Bmp& b) { b.bits = 2; }).Bytes(), 6, "bpp must be 1/4/8/16/24/32"},
        {"compression 6", BmpWith([](Bmp& b) { b.compression = 6; }).Bytes(), 6,
         "compression must be 0..5"},
        {"RLE8 at 4", BmpWith([](Bmp& b) {
                          b.compression = 1;
                          b.bits = 4;
                      }).Bytes(),
         6, "RLE8 requires bpp=8"},
        {"bitfields at 24", BmpWith([](Bmp& b) { b.compression = 3; }).Bytes(), 6,
         "BITFIELDS requires bpp=16 or 32"},
        {"masks cut", BmpWith([](Bmp& b) {
                          // Three masks of four bytes need 12 bytes after the info header, and
                          // extra holds three.
                          b.compression = 3;
                          b.bits = 32;
                          b.extra = "abc";
                      }).Bytes(),
         3, "BITFIELDS masks truncated"},
        {"palette cut", BmpWith([](Bmp& b) {
                            // With colours 0 an 8-bit file has a full palette of 256 four-byte
                            // entries, 1024 bytes, so 100 are too few.
                            b.bits = 8;
                            b.extra = std::string(100, 'p');
                        }).Bytes(),
         3, "palette truncated"},
        {"too many colours", BmpWith([](Bmp& b) {
                                 // One above the limit. Extra holds only four bytes, so this text
                                 // also requires the count to be checked before the palette's
                                 // length.
                                 b.bits = 8;
                                 b.colours = 65537;
                             }).Bytes(),
         6, "colorsUsed too large (> 65536)"},
        {"no pixel byte", BmpWith([](Bmp& b) { b.extra = ""; }).Bytes(), 3, "pixel data missing"},
    });
}

TEST(ZBmpFile, DecodeRules) {
    struct Case {
        const char* what;
        Bmp bmp;
        std::string rgba;
    } cases[] = {
        // One byte of a three-byte pixel: the file loads, the pixel is 0, 0, 0, 0.
        {"short pixel", BmpWith([](Bmp& b) { b.extra = "x"; }), std::string(4, '\0')},
        {"24 bits", BmpWith([](Bmp& b) { b.extra = std::string("BGR\0", 4); }), "RGB\xff"},
        {"bottom-up", BmpWith([](Bmp& b) {
             // Each row is three pixel bytes and one of padding. A positive height stores the
             // bottom row first, so ABC comes out second, with blue and red swapped into RGBA
             // order.
             b.height = 2;
             b.extra = std::string("ABC\0abc\0", 8);
         }),
         "cba\xff"
         "CBA\xff"},
        {"top-down", BmpWith([](Bmp& b) {
             // The same bytes with a negative height: the first stored row is now the top one.
             b.height = -2;
             b.extra = std::string("ABC\0abc\0", 8);
         }),
         "CBA\xff"
         "cba\xff"},
        {"32 bits ignore the fourth byte", BmpWith([](Bmp& b) {
             b.bits = 32;
             b.extra = "BGR\x10";
         }),
         "RGB\xff"},
        {"555 white", BmpWith([](Bmp& b) {
             // The pixel is 0x7FFF, little-endian, so each five-bit channel is 31 and scales to
             // 255. The two zeros pad the row.
             b.bits = 16;
             b.extra = std::string("\xff\x7f\0\0", 4);
         }),
         "\xff\xff\xff\xff"},
        {"4-bit index past the palette", BmpWith([](Bmp& b) {
             // One palette entry is followed by the row 01 00 00 00. The high nibble 0 picks that
             // entry, giving zyx and opaque alpha; the low nibble 1 has no entry and gives four
             // zero bytes.
             b.bits = 4;
             b.width = 2;
             b.colours = 1;
             b.extra = std::string("xyz\0\x01\0\0\0", 8);
         }),
         std::string("zyx\xff\0\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBmpFile f;
        ASSERT_TRUE(BmpParse(f, c.bmp.Bytes())) << f.ErrorText().CStr();
        EXPECT_EQ(String(f.DecodeRgba()), c.rgba);
    }
}

// A 56-byte info header carries red, green, blue and alpha masks at 54-69.
TEST(ZBmpFile, BitfieldsWithAlphaKeepTheStoredAlpha) {
    Bmp b = BmpWith([](Bmp& x) {
        x.bits = 32;
        x.compression = 3;
        x.infoSize = 56;
        x.extra = "BGRA";
    });
    std::string s = b.Bytes(), m;
    // The pixel BGRA reads as 0x41524742 in little-endian order, so the last mask picks 0x41, the
    // letter A, as alpha.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        PutLe32(m, mask);
    // These 16 bytes are the zero padding from Bytes(). Replacing them in place leaves the pixel
    // at 70.
    s.replace(54, 16, m);
    ZBmpFile f;
    ASSERT_TRUE(BmpParse(f, s)) << f.ErrorText().CStr();
    EXPECT_EQ(String(f.DecodeRgba()), "RGBA");
}

// The arguments are a value and its width in bits, and the largest value of a width maps to 255. 5
// of 7 gives 182 (0xB6), 16 of 31 gives 132, and a width of 0 gives 0.
TEST(ZBmpFile, ScaleToByte) {
    EXPECT_EQ(ZBmpScaleToByte(1, 1), 255);
    EXPECT_EQ(ZBmpScaleToByte(5, 3), 0xB6);
    EXPECT_EQ(ZBmpScaleToByte(31, 5), 255);
    EXPECT_EQ(ZBmpScaleToByte(16, 5), 132);
    EXPECT_EQ(ZBmpScaleToByte(0x3FF, 10), 255);
    EXPECT_EQ(ZBmpScaleToByte(7, 0), 0);
}

TEST(ZBmpFile, CompressedBitmapsLoadAndWriteBackButDoNotDecode) {
    Bmp rle = BmpWith([](Bmp& b) {
        b.bits = 8;
        b.compression = 1;
        b.colours = 2;
        b.imageSize = 6;
    });
    // Two palette entries, then six bytes of RLE8 data matching imageSize; 01 01 is a run of one
    // pixel with index 1. The explicit lengths keep the zero bytes that would otherwise end the
    // literals.
    rle.extra = std::string("\0\0\0\0\xff\xff\xff\0", 8) + std::string("\x01\x01\0\x01\0\0", 6);
    ZBmpFile f;
    ASSERT_TRUE(BmpParse(f, rle.Bytes())) << f.ErrorText().CStr();
    // An empty result is how a compressed bitmap is declined here; parsing it has already
    // succeeded.
    EXPECT_EQ(f.DecodeRgba().Size(), 0);
    std::string out = String(f.Serialize());
    ASSERT_EQ(out.size(), 54u + 8 + 6);
    EXPECT_EQ(out.substr(54), rle.extra);
}

TEST(ZBmpFile, SerializeWritesTheThreeHeaderForms) {
    std::string masks;
    PutLe32(masks, 0xF800);
    PutLe32(masks, 0x07E0);
    PutLe32(masks, 0x001F);
    Bmp plain = BmpWith([](Bmp&) {});
    Bmp fields = BmpWith([](Bmp& b) {
        b.bits = 16;
        b.compression = 3;
    });
    fields.extra = masks + "ab\0\0";
    Bmp alpha = BmpWith([](Bmp& b) {
        b.bits = 32;
        b.compression = 3;
        b.infoSize = 108;
    });
    // The header value is where the pixels start: 14 + 40 = 54 for the plain form, 12 more for
    // three masks after the header, and 14 + 108 = 122 when the masks lie inside a longer header.
    struct Case {
        Bmp bmp;
        size_t header;
        uint32_t infoSize;
    } cases[] = {{plain, 54, 40}, {fields, 66, 40}, {alpha, 122, 108}};
    for (Case& c : cases) {
        std::string in = c.bmp.Bytes();
        if (c.header == 122) {
            std::string m;
            PutLe32(m, 0xFF0000);
            PutLe32(m, 0xFF00);
            PutLe32(m, 0xFF);
            PutLe32(m, 0xFF000000);
            in.replace(54, 16, m);
        }
        ZBmpFile f;
        ASSERT_TRUE(BmpParse(f, in)) << f.ErrorText().CStr();
        std::string out = String(f.Serialize());
        ASSERT_GE(out.size(), c.header);
        // Both fields are little-endian and the expected values are below 256, so the low byte is
        // enough to compare.
        EXPECT_EQ(uint8_t(out[14]), c.infoSize);
        EXPECT_EQ(uint8_t(out[10]), c.header);
        ZBmpFile again;
        ASSERT_TRUE(BmpParse(again, out));
        EXPECT_EQ(String(again.DecodeRgba()), String(f.DecodeRgba()));
        if (c.header == 122) {
            // Offset 70 is 56 bytes into the info header, the colour space field of the 108-byte
            // form. The value 'sRGB' is stored low byte first, hence the reversed letters.
            EXPECT_EQ(out.substr(70, 4), "BGRs");
        }
    }
}

// ImageMagick reads what we write: 1-bit to 32-bit with alpha.
TEST(ZBmpFile, WrittenFilesReadBackInImageMagick) {
    for (const char* name :
         {"bmp_1bit.bmp", "bmp_8bit.bmp", "bmp_16bit_565.bmp", "bmp_32bit_bitfields_alpha.bmp"}) {
        SCOPED_TRACE(name);
        ZBmpFile f;
        ASSERT_TRUE(BmpParse(f, Fixture(name)));
        std::string path = TempPath(std::string("w_") + name);
        WriteFile(path, String(f.Serialize()));
        // The rgba:- output is raw bytes without a header, the same layout as DecodeRgba, so the
        // two strings compare directly.
        EXPECT_EQ(Tool("/usr/bin/convert " + path + " -depth 8 rgba:-"), String(f.DecodeRgba()));
    }
}

} // namespace
