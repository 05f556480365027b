// The raw strip fallback on colour-filter and linear raw files: scaling,
// white levels, patterns, strip tables in both byte orders.
#include "ZRawStrips.h"
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZTiffTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// Builds small TIFF files in memory and checks what ZDecodeRawStrips makes of them. Sample values
// become strip bytes through Samples16, RawIfd puts the strips in a directory, MakeTiff writes the
// file, and DecodeRaw hands back success, size and pixels for comparison. The byte order goes
// separately to Samples16 and to MakeTiff, and the two must agree because the strips are already
// bytes when the file is built. The last test enters through ZDecodeImageRgba instead, with a file
// that tifffile writes.
std::string Samples16(const std::vector<uint32_t>& values, bool be) {
    std::string s;
    for (uint32_t v : values) {
        if (be)
            PutBe16(s, v);
        else
            PutLe16(s, v);
    }
    return s;
}

TiffIfd RawIfd(uint32_t w, uint32_t h, uint32_t bits, uint32_t samples, uint32_t photometric,
               std::vector<std::string> strips) {
    return ImageIfd(w, h, bits, samples, photometric, 1, std::move(strips));
}

struct RawDecoded {
    bool ok = false;
    int32_t w = 0, h = 0;
    std::string rgba;
};

// Copies the pixels into a string whether or not decoding succeeded, so a caller has to check ok
// before it trusts the size or the colours.
RawDecoded DecodeRaw(const std::string& file) {
    RawDecoded d;
    ZBytes pixels;
    d.ok = ZDecodeRawStrips(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()),
                            &d.w, &d.h, &pixels);
    d.rgba = String(pixels);
    return d;
}

std::string Repeat(const std::string& pixel, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += pixel;
    return s;
}

} // namespace

TEST(ZRawStrips, FlatImagesScaleByTheirWhiteLevel) {
    struct Case {
        const char* what;
        bool be;
        uint32_t bits, sample, whiteLevel;
        uint8_t want;
    };
    // A whiteLevel of 0 leaves the tag out, so the decoder has to estimate the level. 4000 * 255 /
    // 4095 is 249.08 and gives 249; 8000 * 255 / 16383 is 124.52 and must give 125, so results are
    // rounded, not cut.
    std::vector<Case> cases = {
        {"8-bit samples as they are", false, 8, 100, 0, 100},
        {"level 4095 estimated: 4000 -> 249", false, 16, 4000, 0, 249},
        {"big-endian, estimated", true, 16, 4000, 0, 249},
        {"level 16383 estimated", false, 16, 8000, 0, 125},
        {"estimate above 32767: the high byte", true, 16, 0x9abc, 0, 0x9a},
        {"WhiteLevel 1023", false, 16, 1023, 1023, 255},
        {"past WhiteLevel is limited", true, 16, 4000, 1023, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string samples = c.bits == 8 ? std::string(16, char(c.sample))
                                          : Samples16(std::vector<uint32_t>(16, c.sample), c.be);
        TiffIfd ifd = RawIfd(4, 4, c.bits, 1, 32803, {samples});
        // 50717 is the WhiteLevel tag and 3 the SHORT type.
        if (c.whiteLevel) ifd.fields.push_back({50717, 3, {c.whiteLevel}});
        RawDecoded d = DecodeRaw(MakeTiff(c.be, {ifd}));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, 4);
        // In a flat mosaic each neighbour has the same value, so the three channels agree right up
        // to the border and only the scaling is under test.
        EXPECT_EQ(d.rgba, Repeat(std::string(3, char(c.want)) + "\xff", 16));
    }
}

TEST(ZRawStrips, DemosaicFollowsThePattern) {
    // Red 200, green 100, blue 50 on an RGGB mosaic; BGGR swaps red and blue.
    for (bool bggr : {false, true}) {
        std::string samples;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // Position in the 2 x 2 cell, row first: x = 3, y = 1 gives 1 * 2 + 1 = 3, the
                // blue corner of RGGB. Without a pattern field the file must decode as RGGB.
                int index = (y % 2) * 2 + x % 2;
                samples += char(index == 0 ? 200 : index == 3 ? 50 : 100);
            }
        TiffIfd ifd = RawIfd(6, 6, 8, 1, 32803, {samples});
        if (bggr) ifd.fields.push_back({33422, 1, {}, 4}); // value field set below
        std::string file = MakeTiff(false, {ifd});
        if (bggr) {
            // The entry's first 8 bytes in little-endian order: tag 33422 (0x828e), type 1, count
            // 4. The value field follows them, hence the replacement at + 8. The explicit lengths
            // keep the zero bytes in both strings.
            size_t at = file.find(std::string("\x8e\x82\x01\x00\x04\x00\x00\x00", 8));
            ASSERT_NE(at, std::string::npos);
            // Colour codes 2, 1, 1, 0 stand for blue, green, green, red.
            file.replace(at + 8, 4, std::string("\x02\x01\x01\x00", 4));
        }
        RawDecoded d = DecodeRaw(file);
        ASSERT_TRUE(d.ok);
        // Only the inner 4 x 4 pixels are compared, since those on the border lack some of their
        // neighbours.
        for (int y = 1; y < 5; ++y)
            for (int x = 1; x < 5; ++x) {
                const char* p = d.rgba.data() + (y * 6 + x) * 4;
                EXPECT_EQ(uint8_t(p[0]), bggr ? 50 : 200) << x << "," << y;
                EXPECT_EQ(uint8_t(p[1]), 100);
                EXPECT_EQ(uint8_t(p[2]), bggr ? 200 : 50);
            }
    }
}

TEST(ZRawStrips, StripsAndRefusals) {
    // Big-endian, two strips, SHORT tables held in the value fields.
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 16; ++i)
        values.push_back(i * 4095 / 15 == 0 ? 0 : 4095);
    std::string all = Samples16(values, true);
    // 16 bytes are two rows of four 2-byte samples, so each strip holds half the picture.
    TiffIfd two = RawIfd(4, 4, 16, 1, 32803, {all.substr(0, 16), all.substr(16)});
    // Two SHORT entries take 4 bytes and just fit the value field; two LONG ones would need 8 and
    // lie elsewhere in the file.
    two.tableType = 3;
    RawDecoded d = DecodeRaw(MakeTiff(true, {two}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba.size(), 64u);

    // Linear raw, 3 samples of 16 bits: their high bytes, WhiteLevel ignored.
    TiffIfd linear = RawIfd(
        2, 2, 16, 3, 34892,
        {Samples16({0x1234, 0x5678, 0x9abc, 0, 0xffff, 0x0100, 1, 2, 3, 0xfe00, 0xfd00, 0xfc00},
                   false)});
    // Were this level applied, 0x1234 (4660) would be limited to 255; the expected first byte is
    // 0x12.
    linear.fields.push_back({50717, 3, {1023}});
    d = DecodeRaw(MakeTiff(false, {linear}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba,
              std::string("\x12\x56\x9a\xff\x00\xff\x01\xff\x00\x00\x00\xff\xfe\xfd\xfc\xff", 16));

    TiffIfd jpeg = RawIfd(4, 4, 8, 1, 32803, {std::string(16, 'x')});
    // Relies on the order in which ImageIfd lists its fields: the fourth has to be the
    // compression, where 7 means JPEG.
    jpeg.fields[3].values = {7};
    TiffIfd shortStrips = RawIfd(4, 4, 8, 1, 32803, {std::string(7, 'x'), std::string(7, 'x')});
    TiffIfd rgb = RawIfd(4, 4, 8, 3, 2, {std::string(48, 'x')});
    TiffIfd narrow = RawIfd(1, 4, 8, 1, 32803, {std::string(4, 'x')});
    // Sixteen packed 12-bit samples fill exactly 24 bytes, so it is the depth that is refused and
    // not the length.
    TiffIfd bits12 = RawIfd(4, 4, 12, 1, 32803, {std::string(24, 'x')});
    for (const TiffIfd& bad : {jpeg, shortStrips, rgb, narrow, bits12})
        EXPECT_FALSE(DecodeRaw(MakeTiff(false, {bad})).ok);
    EXPECT_FALSE(DecodeRaw("II*\0\x08\0\0\0\0\0\0\0\0\0\0").ok);

    // Sides whose product is 2^63 + 48 pixels: in signed 64 bits it wrapped
    // to a size that 192 bytes of 4-sample pixels seemed to fill.
    std::string wrapping =
        MakeTiff(false, {RawIfd(2235334822u, 4126170248u, 8, 4, 34892, {std::string(192, 'x')})});
    // At 4 bytes a pixel the size is 2^65 + 192 bytes, which leaves 192 modulo 2^64, exactly the
    // strip's length. A check made after the multiplication would therefore pass.
    EXPECT_FALSE(DecodeRaw(wrapping).ok);
}

// tifffile's CFA file through the whole front end: the TIFF decoder refuses
// it and no preview exists, so the strips decode.
TEST(ZRawStrips, TifffileCfaThroughTheFrontEnd) {
    // With 3 rows per strip the 8 rows fall into strips of 3, 3 and 2, so the shorter last strip
    // is covered too.
    std::string file = Python(R"PY(
import io, sys, numpy as np, tifffile
a = np.full((8, 10), 4000, dtype=np.uint16)
b = io.BytesIO()
tifffile.imwrite(b, a, photometric=32803, rowsperstrip=3,
                 extratags=[(33421, 'H', 2, (2, 2)), (33422, 'B', 4, bytes([0, 1, 1, 2]))])
sys.stdout.buffer.write(b.getvalue())
)PY");
    int32_t w = 0, h = 0;
    ZBytes pixels;
    ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(file.data()),
                                 uint32_t(file.size()), ZString::FromCString(".dng"), &w, &h,
                                 &pixels));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(String(pixels), Repeat("\xf9\xf9\xf9\xff", 80));
}
