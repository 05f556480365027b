// TIFF directories and decoding on hand-made files: the parse errors and
// edge cases of the format, and decode paths the tools do not write.
#include "ZImageTestUtil.h"
#include "ZInflate.h"
#include "ZTiffFile.h"
#include "ZTiffTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

const uint8_t* TiffU8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

bool ParseTiff(ZTiffFile& f, const std::string& s) {
    return f.Parse(TiffU8(s), int32_t(s.size()));
}

// Gives the RGBA bytes, or an empty string when decoding yields nothing. The separate "parse
// failed" text means that a test expecting "" also proves that the file parsed and only its
// decoding was refused.
std::string TiffDecode(const std::string& file) {
    ZTiffFile f;
    if (!ParseTiff(f, file)) return "parse failed";
    return String(f.DecodeRgba());
}

// With offsetsTag 0, MakeTiff adds no offset and count entries of its own, so the IFD has exactly
// n entries. Each is a SHORT of value 1, small enough to sit inside its entry.
TiffIfd ManyEntries(int n) {
    TiffIfd ifd;
    ifd.offsetsTag = 0;
    for (int i = 0; i < n; ++i)
        ifd.fields.push_back({uint16_t(1000 + i), 3, {1}});
    return ifd;
}

// zlib's own compressor: wrapped (wbits 15) or raw (wbits -15).
std::string Deflate(const std::string& raw, int windowBits) {
    // The buffer objects carry the bytes unaltered, and flush() adds the end of the stream that
    // compress() may hold back.
    return Python("import sys, zlib\nc = zlib.compressobj(9, zlib.DEFLATED, " +
                      std::to_string(windowBits) +
                      ")\nsys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())",
                  raw);
}

// The pixels expected for 8-bit samples where 0 is black: the sample 0x10 becomes 10 10 10 ff.
std::string GreyToRgba(const std::string& grey) {
    std::string rgba;
    for (char c : grey)
        rgba += std::string(3, c) + "\xff";
    return rgba;
}

} // namespace

TEST(ZTiffParse, ErrorsCarryTheirCodeAndText) {
    std::string twoEntries = MakeTiff(false, {ManyEntries(2)});
    std::string lowOffset = twoEntries;
    // Byte 4 is the low byte of the little-endian first IFD offset, so the offset goes from 8 to
    // 7, inside the header.
    lowOffset[4] = 7;
    // Two strips give tag 273 two offsets, while the hand-written 279 entry holds a single count.
    TiffIfd badStrips = ImageIfd(4, 4, 8, 1, 1, 1, {"abcd", "efgh"});
    badStrips.fields.push_back({279, 4, {4}}); // counts: one value for two strips
    badStrips.countsTag = 1;                   // keep the automatic counts out of the way
    TiffIfd pastEnd = ImageIfd(4, 4, 8, 1, 1, 1, {"abcd"});
    std::string stripPastEnd = MakeTiff(false, {pastEnd});
    // Chunk bytes come last in the file, so this leaves 3 of the strip's declared 4 bytes and
    // keeps the IFD whole.
    stripPastEnd.resize(stripPastEnd.size() - 1);
    // Each row holds a label, the file, the error code and its text. Code 4 stands for data that
    // is not TIFF, 5 for a broken structure and 6 for a limit exceeded. The truncated IFD loses
    // the last byte of its next-IFD offset, which ends a file without chunks.
    ExpectParseErrors<ZTiffFile>({
        {"empty", "", 4, "not TIFF (too small or NULL)"},
        {"seven bytes", std::string("II*\0\x08\0\0", 7), 4, "not TIFF (too small or NULL)"},
        {"magic", std::string("IM*\0\x08\0\0\0\0\0\0\0\0\0", 14), 4, "not TIFF (magic mismatch)"},
        {"MM with II's 42", std::string("MM*\0\0\0\0\x08\0\0\0\0\0\0", 14), 4,
         "not TIFF (magic mismatch)"},
        {"first IFD below 8", lowOffset, 5, "TIFF header parse failed"},
        {"first IFD past the end", std::string("II*\0\xff\0\0\0\0\0\0\0\0\0", 14), 5,
         "TIFF header parse failed"},
        {"IFD of 0 entries", std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14), 5,
         "TIFF IFD parse failed"},
        {"201 entries", MakeTiff(false, {ManyEntries(201)}), 6,
         "TIFF IFD entry count > kMaxEntries (200)"},
        {"truncated IFD", twoEntries.substr(0, twoEntries.size() - 1), 5, "TIFF IFD parse failed"},
        {"offsets and counts differ", MakeTiff(true, {badStrips}), 5,
         "strip/tile offsets invalid or truncated"},
        {"strip past the end", stripPastEnd, 5, "strip/tile offsets invalid or truncated"},
    });
    ZTiffFile f;
    std::string big(64, '\0');
    // The claimed size is 1 GiB plus one byte while the buffer holds 64, so any read based on that
    // size would leave the buffer.
    EXPECT_FALSE(f.Parse(TiffU8(big), 0x40000001)); // refused before anything is read
    EXPECT_EQ(f.ErrorCode(), 6);
    EXPECT_STREQ(f.ErrorText().CStr(), "TIFF file exceeds 1GB limit");
    // Together with the 201 entries refused above, this fixes the limit as inclusive.
    EXPECT_TRUE(ParseTiff(f, MakeTiff(false, {ManyEntries(200)})));
}

TEST(ZTiffParse, EntryValuesInBothByteOrders) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "MM" : "II");
        TiffIfd ifd = ImageIfd(300, 2, 8, 3, 2, 1, {std::string(1800, 'x')});
        ifd.fields.push_back({700, 1, {}, 1});     // a BYTE: the first byte of the field
        ifd.fields.push_back({701, 4, {1, 2, 3}}); // data past the end, below
        std::string file = MakeTiff(be, {ifd});
        ZTiffFile f;
        ASSERT_TRUE(ParseTiff(f, file));
        EXPECT_EQ(f.Width(), 300u);
        EXPECT_EQ(f.BitsPerSample(), 8u); // three SHORTs stored at an offset
        EXPECT_EQ(f.SamplesPerPixel(), 3u);
        EXPECT_EQ(f.Photometric(), 2u);
        EXPECT_EQ(f.ChunkCount(), 1);
        EXPECT_FALSE(f.Tiled());
        int32_t bits = f.FindEntryIndex(258);
        // Three SHORTs take 6 bytes, too many for the 4-byte value field, so the entry holds an
        // offset to them.
        EXPECT_EQ(f.EntryData(bits).Size(), 6);
        // A SHORT's value field holds it in its first two bytes.
        int32_t width = f.FindEntryIndex(256);
        uint32_t v = 0;
        EXPECT_TRUE(ZTiffEntryValue(f.Entry(width), be, &v));
        EXPECT_EQ(v, 300u);
        // ImageIfd stores the width as a LONG, so the SHORT case needs an entry built by hand. Its
        // value is the raw field read in file order: 300 is 0x012C, which lands in the high half
        // for MM and in the low half for II.
        ZTiffEntry shortEntry{1, 3, 1, be ? 0x012C0000u : 0x0000012Cu};
        EXPECT_TRUE(ZTiffEntryValue(shortEntry, be, &v));
        EXPECT_EQ(v, 300u);
        // A RATIONAL is a pair of 32-bit numbers, so it has no single value to return.
        ZTiffEntry rational{1, 5, 1, 0};
        EXPECT_FALSE(ZTiffEntryValue(rational, be, &v));
        uint32_t values[3] = {};
        EXPECT_TRUE(f.ReadArray(bits, values, 3));
        EXPECT_EQ(values[2], 8u);
        EXPECT_FALSE(f.ReadArray(bits, values, 2)); // the count must match
        EXPECT_TRUE(f.Serialize().Equals(Bytes(file)));
    }
    // An entry whose data lies past the end stays, with count and value 0.
    TiffIfd ifd = ManyEntries(1);
    // The entry claims 1000 LONGs, or 4000 bytes, but gives no values, so its field stays 0. The
    // whole file is only 38 bytes long.
    ifd.fields.push_back({701, 4, {}, 1000});
    std::string file = MakeTiff(false, {ifd});
    ZTiffFile f;
    ASSERT_TRUE(ParseTiff(f, file));
    EXPECT_EQ(f.Entry(f.FindEntryIndex(701)).count, 0u);
    EXPECT_EQ(f.Entry(f.FindEntryIndex(701)).value, 0u);
}

TEST(ZTiffParse, FurtherIfdChain) {
    // IFD0 is followed by 70 more, of which 64 are kept; index 63 is therefore the last one.
    std::vector<TiffIfd> chain(71, ManyEntries(1));
    ZTiffFile f;
    ASSERT_TRUE(ParseTiff(f, MakeTiff(false, chain)));
    EXPECT_EQ(f.FurtherIfdCount(), 64);
    int32_t count = 0;
    ASSERT_NE(f.FurtherIfd(63, &count), nullptr);
    EXPECT_EQ(count, 1);

    std::string two = MakeTiff(true, {ManyEntries(1), ManyEntries(2)});
    // IFD0 starts at 8, and its next offset follows the 2-byte count and one 12-byte entry, at 22.
    // The value read there is the start of the second IFD. Overriding the last next offset changes
    // no positions, so it also holds for the files built below.
    uint32_t second = ZTiffRead32(TiffU8(two) + 8 + 2 + 12, true);
    ExpectParseErrors<ZTiffFile>({
        {"second IFD points to itself", MakeTiff(true, {ManyEntries(1), ManyEntries(2)}, second), 5,
         "additional IFD chain parse failed"},
        {"back to IFD0", MakeTiff(true, {ManyEntries(1), ManyEntries(2)}, 8), 5,
         "additional IFD chain parse failed"},
    });
    // A further IFD that does not read ends the chain quietly.
    EXPECT_TRUE(ParseTiff(f, MakeTiff(false, {ManyEntries(1)}, 0xfffff)));
    // The same object held 64 further IFDs before, so this also shows that a new parse drops the
    // old chain.
    EXPECT_EQ(f.FurtherIfdCount(), 0);
}

TEST(ZTiffParse, OffsetsWithoutCountsParseButDoNotDecode) {
    TiffIfd ifd = ImageIfd(2, 2, 8, 1, 1, 1, {"abcd"});
    ifd.countsTag = 1;
    ifd.fields.push_back({273, 4, {8}});
    // With the automatic tables off, the hand-written 273 is the only strip entry and no byte
    // counts exist.
    ifd.offsetsTag = 0;
    ZTiffFile f;
    ASSERT_TRUE(ParseTiff(f, MakeTiff(false, {ifd})));
    EXPECT_EQ(f.ChunkCount(), 0);
    EXPECT_EQ(f.DecodeRgba().Size(), 0);
}

TEST(ZTiffDecode, ChunkKinds) {
    std::string grey = "\x10\x20\x30\x40\x50\x60";
    std::string rgba = GreyToRgba(grey);
    struct Case {
        const char* what;
        uint32_t compression;
        std::string strip;
        std::string want;
    };
    // The good PackBits strip reads as follows: 0x80 does nothing, 0x01 copies the next two bytes,
    // 0xfd repeats 0x30 four times, and the last 0x80 does nothing, which makes 6 samples. In the
    // bad ones, 0x05 asks for six literal bytes where two remain, and 0xfe has no byte to repeat.
    std::vector<Case> cases = {
        {"zlib Deflate", 8, Deflate(grey, 15), rgba},
        {"raw Deflate falls back", 32946, Deflate(grey, -15), rgba},
        {"PackBits with a 128 header", 32773, std::string("\x80\x01\x10\x20\xfd\x30\x80", 7),
         GreyToRgba("\x10\x20\x30\x30\x30\x30")},
        {"PackBits literal past the strip", 32773, std::string("\x05\x10\x20", 3), ""},
        {"PackBits run without its byte", 32773, std::string("\xfe", 1), ""},
        {"JPEG", 7, grey, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = MakeTiff(false, {ImageIfd(3, 2, 8, 1, 1, c.compression, {c.strip})});
        EXPECT_EQ(TiffDecode(file), c.want);
    }
}

TEST(ZTiffDecode, MissingRowsAreZeroSamples) {
    // WhiteIsZero: zero samples are white.
    std::string white = MakeTiff(false, {ImageIfd(2, 3, 8, 1, 0, 1, {std::string("\x00\x80", 2)})});
    // The stored samples 0x00 and 0x80 invert to 0xff and 0x7f; the four missing pixels come out
    // as 0xff.
    EXPECT_EQ(TiffDecode(white), GreyToRgba(std::string("\xff\x7f", 2) + std::string(4, '\xff')));
    // RGBA: black with alpha 0 below the one stored row.
    std::string rgba = MakeTiff(true, {ImageIfd(1, 2, 8, 4, 2, 1, {"\x01\x02\x03\x04"})});
    EXPECT_EQ(TiffDecode(rgba), std::string("\x01\x02\x03\x04", 4) + std::string(4, '\0'));
}

TEST(ZTiffDecode, BilevelByPhotometric) {
    for (uint32_t photometric : {0u, 1u}) {
        std::string file = MakeTiff(false, {ImageIfd(10, 1, 1, 1, photometric, 1, {"\xa0\x40"})});
        std::string want;
        // 0xa0 0x40 is 10100000 01000000, read from the highest bit; the last six bits only pad
        // the row.
        for (int bit : {1, 0, 1, 0, 0, 0, 0, 0, 0, 1}) {
            char v = (bit == 1) == (photometric == 1) ? '\xff' : '\0';
            want += std::string(3, v) + "\xff";
        }
        EXPECT_EQ(TiffDecode(file), want) << photometric;
    }
    // Horizontal prediction (317 = 2) on 1-bit samples and separate colour planes (284 = 2) both
    // parse but give no pixels.
    TiffIfd predicted = ImageIfd(10, 1, 1, 1, 1, 1, {"\xa0\x40"});
    predicted.fields.push_back({317, 3, {2}});
    EXPECT_EQ(TiffDecode(MakeTiff(false, {predicted})), "");
    TiffIfd planar = ImageIfd(1, 1, 8, 3, 2, 1, {"abc"});
    planar.fields.push_back({284, 3, {2}});
    EXPECT_EQ(TiffDecode(MakeTiff(false, {planar})), "");
}

TEST(ZTiffDecode, TilesAreClippedAndMustAllBePresent) {
    // A 20 x 17 image needs two 16 x 16 tiles across and two down, so three tiles are too few.
    // Tile i is filled with 10 * (i + 1), which lets a pixel tell which tile it came from.
    auto tiled = [](uint32_t height, int tiles) {
        std::vector<std::string> chunks;
        for (int i = 0; i < tiles; ++i)
            chunks.push_back(std::string(16 * 16, char(10 * (i + 1))));
        TiffIfd ifd = ImageIfd(20, height, 8, 1, 1, 1, chunks);
        ifd.fields.push_back({322, 3, {16}});
        ifd.fields.push_back({323, 3, {16}});
        ifd.offsetsTag = 324;
        ifd.countsTag = 325;
        return MakeTiff(false, {ifd});
    };
    EXPECT_EQ(TiffDecode(tiled(17, 3)), "");
    std::string got = TiffDecode(tiled(17, 4));
    ASSERT_EQ(got.size(), 20u * 17 * 4);
    auto grey = [&](int x, int y) { return uint8_t(got[(y * 20 + x) * 4]); };
    // The four pixels lie on either side of the tile borders at x = 16 and y = 16.
    EXPECT_EQ(grey(15, 15), 10);
    EXPECT_EQ(grey(16, 15), 20);
    EXPECT_EQ(grey(0, 16), 30);
    EXPECT_EQ(grey(19, 16), 40);
}
