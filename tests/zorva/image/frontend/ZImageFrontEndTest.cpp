// The decode front end: sniffing, hints, the GIF canvas, and the base
// class's load and save operations.
#include "ZBmpFile.h"
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZPngFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zimage;

namespace {

// Takes a std::string so that bytes after an embedded NUL count: the length comes from size(), not
// from a terminator.
int32_t Sniff(const std::string& s) {
    return ZSniffImageFormat(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
}

// Decodes into locals first because ZDecodeImageRgba refuses a null width pointer, as
// HintsAndLimits checks. The copies are made on failure too, so a caller must look at the result
// before using them.
bool FrontEndDecode(const std::string& s, const char* hint, int32_t* w = nullptr,
                    int32_t* h = nullptr, ZBytes* px = nullptr) {
    int32_t dw = 0, dh = 0;
    ZBytes dp;
    bool ok = ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()),
                               ZString::FromCString(hint), &dw, &dh, &dp);
    if (w) *w = dw;
    if (h) *h = dh;
    if (px) *px = dp;
    return ok;
}

TEST(ZImageFrontEnd, SniffTable) {
    // "<SvG" fills bytes 1020 to 1023 here, and "<svg" bytes 1021 to 1024 in the next string. Only
    // the first lies within the leading 1,024 bytes, and its mixed case shows that the tag match
    // ignores case.
    std::string svgAt1020 = std::string(1020, ' ') + "<SvG>" + std::string(10, ' ');
    std::string svgAt1021 = std::string(1021, ' ') + "<svg>" + std::string(10, ' ');
    // The box is 24 bytes (0x18) with mif1 as its major brand, so AVIF shows only among the
    // compatible brands. The literal is split after \x18 because a following f would join the hex
    // escape.
    std::string ftyp = std::string("\0\0\0\x18"
                                   "ftypmif1\0\0\0\0"
                                   "miafavif",
                                   24);
    // Entries with a NUL inside carry an explicit length; from a bare literal they would stop at
    // the first NUL and test a shorter input.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t format;
    } cases[] = {
        {"3 bytes", "BM!", -1},
        {"BM", "BMxx", kZImageBmp},
        {"JPEG", "\xff\xd8\xff\xe0", kZImageJpeg},
        {"PNG needs 8 bytes", "\x89PNG\r\n\x1a", -1},
        {"PNG", "\x89PNG\r\n\x1a\n", kZImagePng},
        {"GIF8", "GIF89a", kZImageGif},
        {"qoif", "qoif", kZImageQoi},
        {"WebP", std::string("RIFF\0\0\0\0WEBP", 12), kZImageWebp},
        {"TIFF II", std::string("II*\0", 4), kZImageTiff},
        {"TIFF MM", std::string("MM\0*", 4), kZImageTiff},
        {"PSB", std::string("8BPS\0\2", 6), kZImagePsd},
        {"PSD version 3", std::string("8BPS\0\3", 6), -1},
        {"AVIF compatible brand", ftyp, kZImageAvif},
        {"SVG at 1020", svgAt1020, kZImageSvg},
        {"SVG at 1021", svgAt1021, -1},
        {"SVG in 14 bytes", "<svg>         ", -1},
        {"nothing", "hello, world", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sniff(c.bytes), c.format) << c.what;
    EXPECT_EQ(Sniff(Fixture("ico_dib8.ico")), kZImageIco);
}

TEST(ZImageFrontEnd, HintsAndLimits) {
    std::string tga = Fixture("tga_rgb.tga"), png = Fixture("png_rgb8.png");
    int32_t w = 0, h = 0;
    // TGA is found by its hint alone, so these five calls isolate the hint rule: the whole string
    // must be the extension with its dot, in either case.
    EXPECT_TRUE(FrontEndDecode(tga, ".tga"));
    EXPECT_TRUE(FrontEndDecode(tga, ".TGA"));
    EXPECT_FALSE(FrontEndDecode(tga, "tga"));
    EXPECT_FALSE(FrontEndDecode(tga, "picture.tga"));
    EXPECT_FALSE(FrontEndDecode(tga, ""));
    // The leading bytes win over the hint.
    EXPECT_TRUE(FrontEndDecode(png, ".tga", &w, &h));
    EXPECT_EQ(w, 37);
    // Formats built later answer false; so does a camera RAW hint on unknown bytes.
    EXPECT_FALSE(FrontEndDecode("\xff\xd8\xff\xe0" + std::string(100, '\0'), ""));
    EXPECT_FALSE(FrontEndDecode(std::string(100, 'r'), ".cr2"));
    EXPECT_TRUE(ZIsCameraRawExtension(ZString::FromCString(".CR2")));
    EXPECT_FALSE(ZIsCameraRawExtension(ZString::FromCString(".cr3")));
    EXPECT_FALSE(FrontEndDecode("BMx", ".bmp"));
    ZBytes px;
    // The claimed length is 2^30 + 1 while the buffer holds far less, so the call has to refuse
    // the size before reading that far.
    EXPECT_FALSE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(png.data()), 0x40000001,
                                  ZString(), &w, &h, &px));
    EXPECT_FALSE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(png.data()),
                                  uint32_t(png.size()), ZString(), nullptr, &h, &px));
    // 2 x 2 pixels need 2 * 2 * 4 = 16 bytes, so 15 fails. 2^15 x 2^14 pixels would need 2^31
    // bytes, one more than an int32_t can hold.
    EXPECT_FALSE(ZCheckRgbaResult(ZBytes::Zeroed(15), 2, 2));
    EXPECT_TRUE(ZCheckRgbaResult(ZBytes::Zeroed(16), 2, 2));
    EXPECT_FALSE(ZCheckRgbaResult(ZBytes::Zeroed(16), 1 << 15, 1 << 14));
    // Starts as true so that the false below proves the call wrote it.
    bool progressive = true;
    EXPECT_TRUE(ZDecodeImageRgbaEx(reinterpret_cast<const uint8_t*>(png.data()),
                                   uint32_t(png.size()), ZString(), &w, &h, &px, &progressive));
    EXPECT_FALSE(progressive);
}

// A 2 x 2 frame at (1, 1) on a 4 x 4 screen, its second pixel transparent.
TEST(ZImageFrontEnd, GifFrameOnATransparentCanvas) {
    std::string gif = "GIF89a";
    PutLe16(gif, 4);
    PutLe16(gif, 4);
    gif += std::string("\x80\0\0"
                       "ABCDEF"
                       "\x21\xf9\x04\x01\0\0\x01\0"
                       "\x2c",
                       18);
    for (uint32_t v : {1u, 1u, 2u, 2u})
        PutLe16(gif, v);
    // Minimum code size 2: Clear, 0, 1, 1 in 3-bit codes; the table then
    // reaches 8 entries, so 0 and End follow in 4 bits.
    gif += std::string("\0\x02\x03\x44\x02\x05\0\x3b", 8);
    int32_t w = 0, h = 0;
    ZBytes px;
    ASSERT_TRUE(FrontEndDecode(gif, "", &w, &h, &px));
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 4);
    std::string s = String(px);
    // A canvas row is 16 bytes, so pixel (1, 1) starts at 16 + 4 = 20 and pixel (1, 2) at 32 + 4 =
    // 36. The indices are 0, 1, 1, 0, and index 1 leaves four zero bytes instead of writing DEF.
    EXPECT_EQ(s.substr(0, 16), std::string(16, '\0'));
    EXPECT_EQ(s.substr(20, 8), std::string("ABC\xff\0\0\0\0", 8));
    EXPECT_EQ(s.substr(36, 8), std::string("\0\0\0\0"
                                           "ABC\xff",
                                           8));
}

TEST(ZImageFrontEnd, LoadAndSave) {
    ZPngFile f;
    EXPECT_FALSE(f.LoadBuffer(ZBytes()));
    EXPECT_EQ(f.ErrorCode(), 2);
    EXPECT_STREQ(f.ErrorText().CStr(), "buffer is empty");
    EXPECT_FALSE(f.LoadFile(""));
    EXPECT_STREQ(f.ErrorText().CStr(), "invalid file path");
    EXPECT_FALSE(f.LoadFile(TempPath("missing.png").c_str()));
    EXPECT_STREQ(f.ErrorText().CStr(), "file not found or empty");
    // Nothing to serialise: no file, error untouched.
    std::string target = TempPath("saved.png");
    EXPECT_FALSE(f.SaveFile(target.c_str()));
    EXPECT_STREQ(f.ErrorText().CStr(), "file not found or empty");
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0);
    ASSERT_TRUE(f.LoadFile(FixturePath("png_rgb8.png").c_str()));
    EXPECT_TRUE(f.Sniff(Bytes(Fixture("png_rgb8.png"))));
    // A link planted at the old fixed temporary name is neither followed nor used.
    std::string bait = TempPath("bait");
    WriteFile(bait, "keep");
    // symlink fails if the name already exists, so TempPath must lead to a place without a
    // leftover link.
    ASSERT_EQ(symlink(bait.c_str(), (target + ".tmp").c_str()), 0);
    ASSERT_TRUE(f.SaveFile(target.c_str()));
    EXPECT_EQ(Tool("cat " + bait), "keep");
    EXPECT_EQ(Tool("cat " + target), Fixture("png_rgb8.png"));
    ZBmpFile b;
    EXPECT_FALSE(b.Load(Bytes("BM")));
    EXPECT_EQ(b.ErrorCode(), 3);
}

} // namespace
