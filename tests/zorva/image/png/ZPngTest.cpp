// PNG structure checks, their codes and messages, and the decode edge cases.
#include "ZImageTestUtil.h"
#include "ZPngFile.h"

#include <gtest/gtest.h>

#include <random>

using namespace zimage;

namespace {

// The length comes from the string's size and not from a terminator, so files with zero bytes
// inside reach Parse whole.
bool PngParse(ZPngFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

// 2 x 2 RGB, filter None: rows of 6 bytes.
std::string Rgb2x2() {
    // The explicit 14 is needed because the literal begins with a zero byte, at which a plain
    // conversion to std::string would stop. It counts two rows of one filter byte and six sample
    // bytes.
    return MakePng(2, 2, 8, 2, 0, std::string("\0abcdef\0ghijkl", 14));
}

// `s` is taken by value, so the caller's file stays intact and can be damaged in a different way
// for the next case. `at` must lie inside the string.
std::string WithByte(std::string s, size_t at, char v) {
    s[at] = v;
    return s;
}

TEST(ZPngFile, ParseErrorsCarryTheirCodeAndMessage) {
    std::string sig("\x89PNG\r\n\x1a\n", 8);
    std::string good = Rgb2x2();
    std::string idat = PngChunk("IDAT", ZlibStored(std::string(14, '\0')));
    // Each row gives a label, the file, the expected code and the expected message. The cuts
    // follow the PNG layout: 8 signature bytes, then the IHDR chunk up to offset 33 with its CRC
    // at 29 to 32, and a 12-byte IEND at the end. Flipping byte 29 therefore breaks only the IHDR
    // CRC, and dropping 13 bytes removes IEND and the last byte of the chunk before it. 19 bytes
    // is one less than signature plus IEND.
    ExpectParseErrors<ZPngFile>({
        {"signature only", sig, 3, "PNG too small for sig + IEND"},
        {"19 bytes", good.substr(0, 19), 3, "PNG too small for sig + IEND"},
        {"wrong signature", WithByte(good, 1, 'Q'), 4, "not a PNG (signature mismatch)"},
        {"bad CRC", WithByte(good, 29, char(good[29] ^ 1)), 5, "chunk CRC32 mismatch"},
        {"stray bytes", good.substr(0, good.size() - 12) + "abc", 5, "chunk header truncated"},
        {"chunk past the end", good.substr(0, good.size() - 13), 5, "chunk data truncated"},
        {"length top bit",
         good.substr(0, 33) + std::string("\x80\0\0\0IDAT", 8) + std::string(12, '\0'), 6,
         "chunk length > 2^31 (spec violation)"},
        {"IDAT first", sig + idat + PngChunk("IEND", ""), 5, "first chunk must be IHDR"},
        {"IHDR only", PngHeader(2, 2, 8, 2, 0), 5, "first chunk must be IHDR"},
        {"width 0", MakePng(0, 2, 8, 2, 0, ""), 5, "IHDR width/height cannot be 0"},
        {"width 2^30 + 1", MakePng(0x40000001, 2, 8, 2, 0, ""), 6, "width/height > 2^30"},
        {"palette at 16 bits", MakePng(2, 2, 16, 3, 0, ""), 6,
         "invalid ColorType × BitDepth combination (PNG spec Table 11.1)"},
        {"interlace 2", MakePng(2, 2, 8, 2, 2, ""), 6, "interlaceMethod must be 0 or 1"},
        {"no IDAT", PngHeader(2, 2, 8, 2, 0) + PngChunk("IEND", ""), 5,
         "no IDAT chunk (PNG spec requires pixel data)"},
        {"grey with PLTE", MakePng(2, 2, 8, 0, 0, std::string(6, '\0'), PngChunk("PLTE", "abc")), 6,
         "PLTE not allowed for grayscale (colorType 0/4)"},
        {"PLTE of 4 bytes", MakePng(2, 2, 8, 3, 0, std::string(6, '\0'), PngChunk("PLTE", "abcd")),
         6, "PLTE size invalid (1..256 RGB triplets)"},
        {"5 entries at 2 bits",
         MakePng(2, 2, 2, 3, 0, std::string(4, '\0'), PngChunk("PLTE", std::string(15, 'x'))), 6,
         "PLTE has more entries than bitDepth allows"},
    });
}

TEST(ZPngFile, AcceptsWhatTheStandardAllowsLoosely) {
    std::string rows("\0abcdef\0ghijkl", 14);
    std::string z = ZlibStored(rows);
    std::string noEnd = PngHeader(2, 2, 8, 2, 0) + PngChunk("IDAT", z);
    // The stream is cut after 9 bytes with a tEXt chunk between the halves. The IDAT payloads must
    // be joined in file order and inflated as one stream, even though they are not adjacent.
    std::string split = PngHeader(2, 2, 8, 2, 0) + PngChunk("IDAT", z.substr(0, 9)) +
                        PngChunk("tEXt", "a\0b") + PngChunk("IDAT", z.substr(9)) +
                        PngChunk("IEND", "");
    // In an RGB file PLTE is only a suggestion. 768 bytes are the full 256 triplets, and none of
    // them may show up in the pixels.
    std::string suggested = MakePng(
        2, 2, 8, 2, 0, rows, PngChunk("sPLT", "x") + PngChunk("PLTE", std::string(768, 'p')));
    // All three files hold the same rows, so they must decode to the same four opaque pixels.
    for (const std::string& s : {noEnd, split, suggested}) {
        ZPngFile f;
        ASSERT_TRUE(PngParse(f, s)) << f.ErrorText().CStr();
        ZBytes px;
        ASSERT_TRUE(f.DecodeRgba(&px)) << f.ErrorText().CStr();
        // The literal is split after each \xff because a hex escape takes every hex digit that
        // follows, so the `d` of "def" would become part of it.
        EXPECT_EQ(String(px), std::string("abc\xff"
                                          "def\xff"
                                          "ghi\xff"
                                          "jkl\xff",
                                          16));
    }
    // Bytes after IEND are neither kept nor written back.
    ZPngFile f;
    ASSERT_TRUE(PngParse(f, Rgb2x2() + "trailing"));
    // Equality with the untouched file shows that the 8 extra bytes are gone and that everything
    // up to IEND is unchanged.
    EXPECT_EQ(String(f.Serialize()), Rgb2x2());
}

TEST(ZPngFile, DecodeEdgeCases) {
    // Palette of 2 entries, 8 bits: index 2 is past it and comes out transparent black.
    std::string plte = PngChunk("PLTE", "ABCDEF") + PngChunk("tRNS", "\x7f");
    ZPngFile pal;
    // After the filter byte come the indices 0, 1 and 2. The tRNS chunk has one byte, so entry 0
    // gets alpha 0x7f and entry 1, which it does not reach, is opaque.
    ASSERT_TRUE(PngParse(pal, MakePng(3, 1, 8, 3, 0, std::string("\0\0\1\2", 4), plte)));
    ZBytes px;
    ASSERT_TRUE(pal.DecodeRgba(&px));
    EXPECT_EQ(String(px), std::string("ABC\x7f"
                                      "DEF\xff"
                                      "\0\0\0\0",
                                      12));

    // A stream one row short, and a filter type of 5.
    struct Bad {
        std::string rows;
    } bad[] = {{std::string("\0abcdef", 7)}, {std::string("\0abcdef\5ghijkl", 14)}};
    for (const Bad& b : bad) {
        ZPngFile f;
        // Both files parse, since the chunks themselves are sound. The faults are in the rows,
        // which are checked when decoding.
        ASSERT_TRUE(PngParse(f, MakePng(2, 2, 8, 2, 0, b.rows)));
        EXPECT_FALSE(f.DecodeRgba(&px));
        EXPECT_EQ(f.ErrorCode(), 5);
        EXPECT_STREQ(f.ErrorText().CStr(),
                     "row unfilter failed (length mismatch / bad filter type)");
        EXPECT_TRUE(f.IsLoaded());
    }
}

// 3 x 3 grey Adam7: passes 1, 4, 5, 6 and 7 hold 1, 1, 2, 2 and 3 pixels
// (passes 2 and 3 are empty): 15 bytes with the filter bytes.
TEST(ZPngFile, InterlacedDataMustFitItsPassesExactly) {
    // Each pass row has its own filter byte. Pass 1 gives `a` at (0,0), pass 4 `b` at (2,0), pass
    // 5 `c` and `d` at (0,2) and (2,2), pass 6 `e` and `f` in column 1, and pass 7 the whole of
    // row 1. Read by rows this is aeb, ghi, cfd.
    std::string passes("\0a"
                       "\0b"
                       "\0cd"
                       "\0e\0f"
                       "\0ghi",
                       15);
    ZPngFile f;
    ASSERT_TRUE(PngParse(f, MakePng(3, 3, 8, 0, 1, passes)));
    ZBytes px;
    ASSERT_TRUE(f.DecodeRgba(&px)) << f.ErrorText().CStr();
    std::string grey;
    // Grey is copied to red, green and blue, so the first byte of each pixel is enough to recover
    // the sample.
    for (int32_t i = 0; i < 9; i++)
        grey.push_back(char(px.Data()[4 * i]));
    EXPECT_EQ(grey, "aebghicfd");
    ZPngFile shortFile;
    // With 14 of the 15 bytes, only the last pixel of pass 7 is lacking.
    ASSERT_TRUE(PngParse(shortFile, MakePng(3, 3, 8, 0, 1, passes.substr(0, 14))));
    EXPECT_FALSE(shortFile.DecodeRgba(&px));
    EXPECT_EQ(shortFile.ErrorCode(), 5);
    EXPECT_STREQ(shortFile.ErrorText().CStr(), "Adam7: IDAT 数据不够这一遍用");
    // More data than the passes need fails as a whole: the inflate limit is the exact size.
    ZPngFile longFile;
    ASSERT_TRUE(PngParse(longFile, MakePng(3, 3, 8, 0, 1, passes + "x")));
    EXPECT_FALSE(longFile.DecodeRgba(&px));
    EXPECT_EQ(longFile.ErrorCode(), 6);
}

TEST(ZPngFile, LargePicturesAreRefusedBeforeInflating) {
    ZPngFile f;
    // 9000 x 9000 passes the limits of Parse but would need 324,000,000 bytes of RGBA. The single
    // data byte is far too few for the picture, and a short stream reports code 5, so getting 6
    // shows that the size was judged first.
    ASSERT_TRUE(PngParse(f, MakePng(9000, 9000, 8, 6, 0, "x")));
    ZBytes px;
    EXPECT_FALSE(f.DecodeRgba(&px));
    EXPECT_EQ(f.ErrorCode(), 6);
}

TEST(ZPngFile, RgbaRowsAreSharedAndReused) {
    ZPngFile f;
    // Row 0 is unfiltered `abcd`. Row 1 has filter type 2, Up, and adds 1 to each byte above,
    // giving `bcde`.
    ASSERT_TRUE(PngParse(f, MakePng(1, 2, 8, 6, 0, std::string("\0abcd\2\1\1\1\1", 10))));
    ZBytes a, b;
    ASSERT_TRUE(f.DecodeRgba(&a));
    ASSERT_TRUE(f.DecodeRgba(&b));
    // Equal pointers prove that the second decode hands out the same buffer and makes no copy.
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(String(a), "abcdbcde");
    // PixelAt packs alpha into the top byte, then red, green and blue: the bytes 62 63 64 65
    // become 0x65626364. A column past the width gives 0.
    EXPECT_EQ(f.PixelAt(0, 1), 0x65626364u);
    EXPECT_EQ(f.PixelAt(1, 0), 0u);
}

// The vector paths give the bytes of the plain rule for every filter and pixel size.
TEST(ZPngFile, UnfilterMatchesThePlainRule) {
    std::mt19937 rng(7);
    // `d` is the distance in bytes to the pixel on the left. The widths give rows both shorter and
    // longer than a typical vector step, with odd remainders.
    for (int32_t d : {1, 2, 3, 4, 6, 8}) {
        for (int32_t width : {1, 2, 5, 16, 33}) {
            int32_t rowBytes = width * d, rows = 9;
            std::vector<uint8_t> in(size_t(rows) * (rowBytes + 1));
            for (size_t i = 0; i < in.size(); i++)
                in[i] = uint8_t(rng());
            // The random first byte of each row is replaced by a valid type, as any value above 4
            // would fail the call. The nine rows get 0, 1, 2, 3, 4, 0, 1, 2, 3.
            for (int32_t r = 0; r < rows; r++)
                in[size_t(r) * (rowBytes + 1)] = uint8_t(r % 5);
            std::vector<uint8_t> want(size_t(rows) * rowBytes), got(want.size());
            for (int32_t r = 0; r < rows; r++) {
                const uint8_t* src = &in[size_t(r) * (rowBytes + 1)];
                uint8_t* row = &want[size_t(r) * rowBytes];
                const uint8_t* up = r ? row - rowBytes : nullptr;
                for (int32_t i = 0; i < rowBytes; i++) {
                    // The neighbours are left, above and above left, taken from bytes already
                    // restored in `want` and not from the filtered input. Outside the picture they
                    // count as 0.
                    int a = i >= d ? row[i - d] : 0, b = up ? up[i] : 0,
                        c = up && i >= d ? up[i - d] : 0;
                    // The average is formed in int, so the sum keeps its ninth bit: 200 and 100
                    // give 150, where a sum wrapped to a byte would give 22.
                    int p[5] = {0, a, b, (a + b) / 2,
                                ZPngPaeth(uint8_t(a), uint8_t(b), uint8_t(c))};
                    // The sum wraps modulo 256 as PNG filters require: 250 plus a prediction of 10
                    // gives 4.
                    row[i] = uint8_t(src[1 + i] + p[src[0]]);
                }
            }
            ASSERT_TRUE(
                ZPngUnfilterRows(in.data(), int64_t(in.size()), rowBytes, rows, d, got.data()));
            EXPECT_EQ(got, want) << "distance " << d << " width " << width;
        }
    }
}

} // namespace
