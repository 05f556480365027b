// Colour descriptions found in files through the decode front end: ICC
// profiles embedded by ImageMagick (TIFF, PSD), by webpmux (WebP) and in
// JPEG APP2 chunks, Exif's Adobe RGB, and the PNG chunks in their order of
// precedence.
#include "ZColorManagement.h"
#include "ZColorTestUtil.h"
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

const char* kAdobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// A failed decode is recorded with EXPECT because ASSERT cannot be used in a function that returns
// a value. The caller then goes on with whatever pixels holds.
std::string FinderDecodeFile(const std::string& bytes, const char* hint = "") {
    int32_t w = 0, h = 0;
    ZBytes pixels;
    EXPECT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 uint32_t(bytes.size()), ZString::FromCString(hint), &w, &h,
                                 &pixels));
    return String(pixels);
}

std::string FinderReadAll(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(path, &s)) << path;
    return s;
}

// A random 20 x 16 PNG without any colour chunk.

std::string BasePng() {
    // The fixed seed gives the same 320 pixels on each call, so tests can write this path again
    // without changing its picture.
    std::string path = TempPath("colour-base.png");
    Python("import random\nfrom PIL import Image\nrandom.seed(1)\nim = Image.new('RGB', (20, 16))\n"
           "im.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(320)])\n"
           "im.save('" +
           path + "')\n");
    return path;
}

// One ICC chunk: the identifier with its terminator, the chunk number counted from 1, the count,
// then the data. The segment length includes its own two bytes but not the marker, hence the + 2.
// As it has 16 bits, a part can hold at most 65535 - 2 - 14 = 65519 bytes.
std::string App2(int sequence, int count, const std::string& part) {
    std::string payload = std::string("ICC_PROFILE") + '\0' + char(sequence) + char(count) + part;
    std::string seg = "\xff\xe2";
    PutBe16(seg, uint32_t(payload.size() + 2));
    return seg + payload;
}

} // namespace

TEST(ZColorFinders, ImageMagickTiffAndPsdProfiles) {
    std::string base = BasePng();
    std::string plain = FinderDecodeFile(FinderReadAll(base));
    std::string want = Transicc(kAdobe, plain);
    for (const char* ext : {".tif", ".psd"}) {
        SCOPED_TRACE(ext);
        std::string out = TempPath(std::string("colour-profile") + ext);
        // The base has no profile, so convert attaches this one without changing the pixel values.
        // Decoding must then match transicc's conversion of the plain pixels.
        Tool("convert " + base + " -profile " + kAdobe + " " + out);
        EXPECT_LE(MaxColourDifference(FinderDecodeFile(FinderReadAll(out)), want), 2);
    }
}

TEST(ZColorFinders, WebpIccpChunk) {
    std::string base = BasePng(), plainPath = TempPath("colour-plain.webp");
    std::string iccPath = TempPath("colour-icc.webp");
    // Lossless and exact coding keep the pixel values, and webpmux adds only the profile, so the
    // two files differ in nothing else.
    Tool("cwebp -quiet -lossless -exact " + base + " -o " + plainPath);
    Tool("webpmux -set icc " + std::string(kAdobe) + " " + plainPath + " -o " + iccPath);
    std::string plain = FinderDecodeFile(FinderReadAll(plainPath));
    EXPECT_LE(
        MaxColourDifference(FinderDecodeFile(FinderReadAll(iccPath)), Transicc(kAdobe, plain)), 2);
}

TEST(ZColorFinders, JpegChunksInSequenceOrderElseExif) {
    std::string base = BasePng(), jpegPath = TempPath("colour.jpg");
    Tool("convert " + base + " -quality 100 -sampling-factor 1x1 " + jpegPath);
    std::string jpeg = FinderReadAll(jpegPath), profile = FinderReadAll(kAdobe);
    // The reference starts from the decoded JPEG, not the PNG, so compression loss does not count
    // as a colour difference.
    std::string plain = FinderDecodeFile(jpeg);
    std::string want = Transicc(kAdobe, plain);
    size_t third = profile.size() / 3;
    // The last part also takes the remainder of the division: 1000 bytes would split into 333, 333
    // and 334.
    std::string parts[3] = {profile.substr(0, third), profile.substr(third, third),
                            profile.substr(2 * third)};
    // Puts the segments right after the two-byte start-of-image marker, ahead of the JPEG's own
    // segments.
    auto with = [&](const std::string& segments) {
        return jpeg.substr(0, 2) + segments + jpeg.substr(2);
    };
    // Out of order on purpose.
    std::string split = with(App2(3, 3, parts[2]) + App2(1, 3, parts[0]) + App2(2, 3, parts[1]));
    EXPECT_LE(MaxColourDifference(FinderDecodeFile(split), want), 2);
    // Chunk 2 missing: no profile, so Exif's colour space decides.
    std::string missing = with(App2(3, 3, parts[2]) + App2(1, 3, parts[0]));
    EXPECT_EQ(FinderDecodeFile(missing), plain);
    std::string exifPath = TempPath("colour-exif.jpg");
    WriteFile(exifPath, missing);
    // The # makes exiftool write the raw number. 2 is read as Adobe RGB, and since the ICC chunks
    // are still incomplete, it decides the result.
    Tool("exiftool -q -overwrite_original -ColorSpace#=2 " + exifPath);
    std::string adobe = plain;
    // White comes first, then red, green and blue; only green, at 0.21, 0.71, differs from sRGB.
    // The gamma is 563/256, and 320 is the pixel count of the 20 x 16 picture.
    ASSERT_TRUE(ZColorApplyPrimaries(0.3127, 0.329, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 2.19921875,
                                     reinterpret_cast<uint8_t*>(adobe.data()), 320));
    EXPECT_EQ(FinderDecodeFile(FinderReadAll(exifPath)), adobe);
    // 65535 means uncalibrated, which names no colour space, so the pixels must come out
    // unconverted.
    Tool("exiftool -q -overwrite_original -ColorSpace#=65535 " + exifPath);
    EXPECT_EQ(FinderDecodeFile(FinderReadAll(exifPath)), plain);
}

TEST(ZColorFinders, PngChunkPrecedence) {
    std::string grey = std::string("\0\x80\x80\x80", 4); // filter byte, one RGB pixel
    auto be32 = [](std::initializer_list<uint32_t> values) {
        std::string s;
        for (uint32_t v : values)
            PutBe32(s, v);
        return s;
    };
    // cHRM stores chromaticities times 100000, white first and then red, green and blue: 31270 is
    // 0.3127. These are the sRGB values.
    std::string chrm =
        PngChunk("cHRM", be32({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    std::string linear = PngChunk("gAMA", be32({100000}));
    // The chunk is a profile name, its terminator, compression method 0 and a zlib stream.
    std::string iccp =
        PngChunk("iCCP", std::string("Adobe") + '\0' + '\0' + ZlibStored(FinderReadAll(kAdobe)));
    auto decode = [&](const std::string& before) {
        return FinderDecodeFile(MakePng(1, 1, 8, 2, 0, grey, before));
    };
    // A gAMA of 100000 means linear data: 128/255 is 0.502, which the sRGB curve encodes as about
    // 188.
    std::string brighter = decode(chrm + linear);
    EXPECT_NEAR(uint8_t(brighter[0]), 188, 1);
    EXPECT_EQ(decode(PngChunk("sRGB", "\0") + chrm + linear), std::string("\x80\x80\x80\xff", 4));
    EXPECT_EQ(decode(chrm + PngChunk("gAMA", be32({45455}))), std::string("\x80\x80\x80\xff", 4));
    EXPECT_EQ(decode(linear), std::string("\x80\x80\x80\xff", 4)); // gAMA alone
    // All three chunks are present, and the result must follow the profile, not the linear gamma
    // that gave 188 above.
    std::string withIcc = decode(iccp + chrm + linear);
    EXPECT_LE(MaxColourDifference(withIcc, Transicc(kAdobe, std::string("\x80\x80\x80\xff", 4))),
              2);
    // Display P3 through cICP.
    std::string p3 = decode(PngChunk("cICP", std::string("\x0c\x0d\x00\x01", 4)));
    std::string want = "\x80\x80\x80\xff";
    ZColorDisplayP3ToSrgb(reinterpret_cast<uint8_t*>(want.data()), 1);
    EXPECT_EQ(p3, want);
}
