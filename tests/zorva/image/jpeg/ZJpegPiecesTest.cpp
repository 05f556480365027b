// The decoders' pieces on their own: unstuffing with restart intervals, the
// two bit readers and their end rules, both Huffman table builders, the
// sign extension, the conversion path each sampling takes and the colour
// model each marker set declares.
#include "ZBitStream.h"
#include "ZImageTestUtil.h"
#include "ZJpegColourOut.h"
#include "ZJpegFile.h"
#include "ZJpegFrame.h"
#include "ZJpegHuffman.h"
#include "ZJpegProgressive.h"
#include "ZJpegTestUtil.h"
#include "ZJpegUnstuff.h"

#include <gtest/gtest.h>

namespace {

// Returns the bytes of interval i. Range yields offsets into the shared data buffer, not pointers,
// and an index outside the intervals is expected to yield an empty range.
std::string Data(const ZJpegIntervals& v, int32_t i) {
    uint32_t b, e;
    v.Range(i, &b, &e);
    return std::string(reinterpret_cast<const char*>(v.data.Data()) + b, e - b);
}

TEST(ZJpegUnstuff, Cases) {
    struct Case {
        const char* what;
        std::string in;
        std::vector<std::string> intervals;
    };
    // Inputs containing a zero byte pass an explicit length, as a plain literal would end at that
    // byte. Behind FF D9 neither 02 nor 03 shows up in an interval, yet the expected count is 2.
    // Empty input still counts as one interval.
    const Case cases[] = {
        {"plain", "\x01\x02", {"\x01\x02"}},
        {"stuffed zero", std::string("\x01\xFF\x00\x02", 4), {"\x01\xFF\x02"}},
        {"two FF, the first dropped", std::string("\xFF\xFF\x00\x05", 4), {"\xFF\x05"}},
        {"restarts", "\x01\xFF\xD0\x02\x03\xFF\xD1\x04", {"\x01", "\x02\x03", "\x04"}},
        {"restart at the end", "\x01\xFF\xD7", {"\x01", ""}},
        {"another marker ends", "\x01\xFF\xD9\x02\xFF\xD0\x03", {"\x01", ""}},
        {"trailing FF ends", "\x01\x02\xFF", {"\x01\x02"}},
        {"empty", "", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZJpegIntervals v;
        // The count is asserted first because the loop below indexes the intervals by it.
        ASSERT_EQ(ZJpegUnstuffScan(reinterpret_cast<const uint8_t*>(c.in.data()),
                                   int32_t(c.in.size()), &v),
                  int32_t(c.intervals.size()));
        for (size_t i = 0; i < c.intervals.size(); i++)
            EXPECT_EQ(Data(v, int32_t(i)), c.intervals[i]) << i;
        EXPECT_EQ(Data(v, v.count), "");
        EXPECT_EQ(Data(v, -1), "");
    }
}

TEST(ZJpegBitReader, ReadsAndStopsAtTheEnd) {
    const uint8_t data[] = {0xA5, 0x0F, 0xF0, 0x12, 0x34, 0x56};
    // Bits come from the most significant end. A5 is 10100101, so the first 3 bits are 101, or 5,
    // and the next 13 are 00101 followed by 0F, or 050F. The reads of 3, 13, 16, 15 and 1 use up
    // exactly the 48 bits.
    ZJpegBitReader r;
    r.Start(data, data + 6);
    uint32_t v;
    ASSERT_TRUE(r.Read(3, &v));
    EXPECT_EQ(v, 5u);
    ASSERT_TRUE(r.Read(13, &v));
    EXPECT_EQ(v, 0x050Fu);
    ASSERT_TRUE(r.Read(16, &v));
    EXPECT_EQ(v, 0xF012u);
    ASSERT_TRUE(r.Read(15, &v));
    EXPECT_EQ(v, 0x3456u >> 1);
    ASSERT_TRUE(r.Read(1, &v));
    EXPECT_FALSE(r.Read(1, &v)); // no bits are invented
    // A value whose top bit is clear stands for a negative number, value - (2^size - 1): 3 in 3
    // bits is 3 - 7 = -4. With the top bit set it stands for itself.
    EXPECT_EQ(ZJpegExtendValue(0, 1), -1);
    EXPECT_EQ(ZJpegExtendValue(1, 1), 1);
    EXPECT_EQ(ZJpegExtendValue(3, 3), -4);
    EXPECT_EQ(ZJpegExtendValue(2047, 11), 2047);
    EXPECT_EQ(ZJpegExtendValue(0, 11), -2047);
}

// Progressive scans read the same reader with their own end rule: bits
// past the end are 0 and the position stops at the end. Ten bytes take
// the 8-byte top-up once, then single bytes.
TEST(ZJpegBitReader, ProgressiveEndRule) {
    const uint8_t data[] = {0xA5, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    ZJpegBitReader r;
    r.Start(data, data + 10);
    EXPECT_FALSE(r.AtEnd());
    EXPECT_EQ(r.Remaining(), 80u);
    EXPECT_EQ(r.PeekMsb32(), 0xA50FF012u);
    EXPECT_EQ(r.PeekedBits(), 32u);
    // Positions fall on hex digits here. After 12 bits the peek starts at the fourth digit, after
    // 44 at the twelfth, and after 64 the last two bytes remain.
    r.Advance(12);
    EXPECT_EQ(r.PeekMsb32(), 0xFF012345u);
    r.Advance(32);
    EXPECT_EQ(r.PeekMsb32(), 0x6789ABCDu); // each advance follows a peek
    r.Advance(20);
    EXPECT_EQ(r.Remaining(), 16u);
    EXPECT_EQ(r.PeekMsb32(), 0xBCDE0000u); // the zeros are past the end
    // PeekedBits counts real bits only, which is how a caller can tell padding zeros from data.
    EXPECT_EQ(r.PeekedBits(), 16u);
    EXPECT_EQ(ZJpegProgressiveBits(r, 12), 0xBCDu);
    EXPECT_EQ(ZJpegProgressiveBits(r, 8), 0xE0u); // 4 real bits, 4 past the end
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(ZJpegProgressiveBits(r, 3), 0u);
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ZJpegHuffman, SequentialTables) {
    // Lengths 2, 2, 3, 3, 3: codes 00, 01, 100, 101, 110.
    const uint8_t counts[16] = {0, 2, 3};
    const uint8_t symbols[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    ZJpegHuffmanTable t;
    ASSERT_TRUE(ZJpegBuildHuffmanTable(&t, counts, symbols, 5));
    // The bits split into 01, 101, 110 and 00, which are the second, fourth, fifth and first
    // symbols, and then six 1 bits.
    const uint8_t bits[] = {0b01101110, 0b00111111};
    ZJpegBitReader r;
    r.Start(bits, bits + 2);
    uint32_t s;
    for (uint32_t want : {0x22u, 0x44u, 0x55u, 0x11u}) {
        ASSERT_TRUE(r.Decode(t, &s));
        EXPECT_EQ(s, want);
    }
    // 111 111 matches no code.
    EXPECT_FALSE(r.Decode(t, &s));
    // A code longer than 10 bits goes the slow way.
    uint8_t longCounts[16] = {};
    // Entry i counts the codes of i + 1 bits, so this is one code of 12 bits, all of them 0. The
    // two bytes below begin with exactly twelve 0 bits.
    longCounts[11] = 1;
    const uint8_t one[] = {7};
    ASSERT_TRUE(ZJpegBuildHuffmanTable(&t, longCounts, one, 1));
    const uint8_t zeros[] = {0x00, 0x0F};
    r.Start(zeros, zeros + 2);
    ASSERT_TRUE(r.Decode(t, &s));
    EXPECT_EQ(s, 7u);
    struct Bad {
        const char* what;
        std::vector<uint8_t> counts, symbols;
    };
    // Three codes of one bit cannot fit, since one bit has two values. The last case promises
    // three symbols and supplies two.
    const Bad bad[] = {
        {"over-subscribed", {3}, {1, 2, 3}},
        {"value twice", {0, 2}, {4, 4}},
        {"counts above the symbols", {0, 3}, {1, 2}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        uint8_t c[16] = {};
        std::copy(b.counts.begin(), b.counts.end(), c);
        // The table still holds the last good build on the first round, so a failed build has to
        // clear valid itself.
        EXPECT_FALSE(ZJpegBuildHuffmanTable(&t, c, b.symbols.data(), int32_t(b.symbols.size())));
        EXPECT_FALSE(t.valid);
    }
}

TEST(ZJpegHuffman, ProgressiveTables) {
    const uint8_t counts[16] = {0, 2, 3};
    const uint8_t symbols[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    ZJpegProgressiveHuffmanTable t;
    ZJpegBuildProgressiveHuffmanTable(&t, 2, counts, 16, symbols, 5);
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.id, 2);
    // The 3-bit codes run from 100 to 110, hence 4 and 6. The expected indices count from 1: two
    // shorter codes come first, so this length starts at entry 3, and a length with no codes has
    // 0.
    EXPECT_EQ(t.firstCode[3], 4);
    EXPECT_EQ(t.lastCode[3], 6);
    EXPECT_EQ(t.firstIndex[3], 3);
    EXPECT_EQ(t.firstIndex[1], 0);
    ZBitStream r;
    // 01 100 110 00 | 111 then the end: at most 8 bits left goes bit by bit.
    r.Init(zimage::Bytes(std::string("\x66\x3F", 2)));
    r.SetMode(0);
    // The four codes take 10 bits, so an end at 13 leaves 111, which matches no code.
    r.SetEnd(13);
    uint32_t s;
    for (uint32_t want : {0x22u, 0x33u, 0x55u, 0x11u}) {
        ASSERT_TRUE(ZJpegDecodeSymbol(t, r, &s));
        EXPECT_EQ(s, want);
    }
    // A failed decode is expected to leave the reader at the end, so a second attempt fails as
    // well.
    EXPECT_FALSE(ZJpegDecodeSymbol(t, r, &s));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(ZJpegDecodeSymbol(t, r, &s));

    struct Bad {
        const char* what;
        int32_t countBytes;
        std::vector<uint8_t> counts, symbols;
    };
    const Bad bad[] = {
        {"15 counts", 15, {0, 2}, {1, 2}},
        {"symbols missing", 16, {0, 3}, {1, 2}},
        {"over-subscribed", 16, {3}, {1, 2, 3}},
        // The value 9 listed under lengths 1 and 2 takes length 2 for both
        // entries, which then come after a length-2 code that is full.
        {"value listed twice", 16, {1, 4}, {9, 1, 2, 3, 9}},
    };
    // One table is reused for all the cases, so each failed build must leave it invalid and with a
    // count of 0.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        std::vector<uint8_t> c(16);
        std::copy(b.counts.begin(), b.counts.end(), c.begin());
        ZJpegBuildProgressiveHuffmanTable(&t, 1, c.data(), b.countBytes, b.symbols.data(),
                                          int32_t(b.symbols.size()));
        EXPECT_FALSE(t.valid);
        EXPECT_EQ(t.count, 0);
    }
}

TEST(ZBitStream, ModesPositionsAndEnd) {
    ZBitStream r;
    // B4 is 10110100; from the least significant end its first bits are 0, 0 and 1.
    r.Init(zimage::Bytes("\xB4\x01"));
    uint32_t bit = 7;
    // Mode 3 (the default) numbers bits from the least significant end.
    ASSERT_TRUE(r.ReadBit(&bit));
    EXPECT_EQ(bit, 0u);
    ASSERT_TRUE(r.ReadBit(&bit));
    EXPECT_EQ(bit, 0u);
    ASSERT_TRUE(r.ReadBit(&bit));
    EXPECT_EQ(bit, 1u);
    r.SetMode(0);
    r.SetMode(9); // ignored
    r.SetPosition(0);
    ZBitAccumulator acc;
    // The accumulator starts with one bit of value 1, and peeked bits are appended below what it
    // holds: 1 and 1011 make 11011, or 1B. Peeking leaves the stream position alone.
    acc.Init(1, 1);
    ASSERT_TRUE(r.PeekBits(4, &acc));
    EXPECT_EQ(acc.Value(), 0x1Bu); // 1 then 1011
    EXPECT_EQ(acc.count, 5);
    EXPECT_EQ(r.Position(), 0u);
    acc.Init(0, 30);
    EXPECT_FALSE(r.PeekBits(3, &acc)); // past 32 bits
    r.SetEnd(100);
    EXPECT_EQ(r.Remaining(), 16u); // clamped to 8 x size
    // Skipping more than remains fails but still moves to the end, so the reads that follow start
    // from there.
    EXPECT_FALSE(r.Skip(17));
    EXPECT_TRUE(r.AtEnd());
    bit = 7;
    EXPECT_FALSE(r.ReadBit(&bit));
    EXPECT_EQ(bit, 7u); // untouched
    EXPECT_EQ(ZJpegReadBits(r, 5), 0u);
    r.SetPosition(12);
    EXPECT_EQ(ZJpegReadBits(r, 6), 0x04u); // 0001 then two zeros past the end
    // The 4 in start marks low bits to drop: Normalise shifts ABCD down to ABC and lowers the
    // count from 16 to 12.
    acc.value = 0xABCD;
    acc.count = 16;
    acc.start = 4;
    acc.Normalise();
    EXPECT_EQ(acc.Value(), 0xABCu);
    EXPECT_EQ(acc.count, 12);
    // Modes 1 and 2 both give B4 with its bits reversed, 00101101 or 2D, so this byte does not
    // tell them apart; mode 3 gives the byte unchanged.
    for (int32_t mode = 1; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        r.SetMode(mode);
        acc.Init(0, 0);
        ASSERT_TRUE(r.ReadBitsAt(0, 8, &acc));
        uint32_t want = mode == 1 ? 0x2Du : mode == 2 ? 0x2Du : 0xB4u;
        EXPECT_EQ(acc.Value(), want);
    }
}

TEST(ZJpegExtend, Table) {
    struct Case {
        uint32_t bits;
        int32_t size, value;
    };
    // 16383 is the largest 15-bit value with a clear top bit, so it maps to 16383 - 32767 =
    // -16384. Sizes 16 and -1 are outside the range that is extended, and the bits come back as
    // they are.
    const Case cases[] = {{0, 0, 0},  {0, 1, -1},          {1, 1, 1},       {2, 2, 2},
                          {1, 2, -2}, {16383, 15, -16384}, {0, 15, -32767}, {32767, 15, 32767},
                          {5, 16, 5}, {3, -1, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ZJpegExtend(c.bits, c.size), c.value) << c.bits << " " << c.size;
}

using Factors = std::vector<std::pair<int32_t, int32_t>>;

// Fills in the component count, the factors and their maxima and nothing else, so the caller has
// to pass a zeroed frame.
void Sample(ZJpegFrame* f, const Factors& factors) {
    f->count = int32_t(factors.size());
    f->hmax = f->vmax = 1;
    for (size_t i = 0; i < factors.size(); i++) {
        f->comp[i].h = uint8_t(factors[i].first);
        f->comp[i].v = uint8_t(factors[i].second);
        f->hmax = std::max(f->hmax, factors[i].first);
        f->vmax = std::max(f->vmax, factors[i].second);
    }
}

std::string Path(ZJpegRowPath p) {
    // The half flags are printed even when use is false, so an expected "table" also requires both
    // flags to be clear.
    return std::string(p.use ? "row" : "table") + (p.halfWide ? " half-wide" : "") +
           (p.halfHigh ? " half-high" : "");
}

TEST(ZJpegColourOut, RowPathBySampling) {
    struct Case {
        const char* what;
        Factors factors;
        const char *sequential, *progressive;
    };
    // What matters for the sequential path is the ratio of luma to chroma, not the factors
    // themselves: 4x4 over 2x2 counts as half in both directions, and 2x2 everywhere as full size.
    // The progressive path is expected to fall back to the table for 4:4:0 and for 4x4 luma.
    const Case cases[] = {
        {"4:4:4", {{1, 1}, {1, 1}, {1, 1}}, "row", "row"},
        {"4:2:2", {{2, 1}, {1, 1}, {1, 1}}, "row half-wide", "row half-wide"},
        {"4:2:0", {{2, 2}, {1, 1}, {1, 1}}, "row half-wide half-high", "row half-wide half-high"},
        {"4:4:0", {{1, 2}, {1, 1}, {1, 1}}, "row half-high", "table"},
        {"4:1:1", {{4, 1}, {1, 1}, {1, 1}}, "table", "table"},
        {"luma 4x4, chroma 2x2", {{4, 4}, {2, 2}, {2, 2}}, "row half-wide half-high", "table"},
        {"2x2 everywhere", {{2, 2}, {2, 2}, {2, 2}}, "row", "row"},
        {"chroma apart", {{2, 2}, {1, 1}, {2, 1}}, "table", "table"},
        {"luma not largest", {{1, 1}, {2, 2}, {2, 2}}, "table", "table"},
        {"grey", {{1, 1}}, "table", "table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZJpegFrame frame{};
        Sample(&frame, c.factors);
        EXPECT_EQ(Path(ZJpegSequentialRowPath(frame)), c.sequential);
        EXPECT_EQ(Path(ZJpegProgressiveRowPath(frame)), c.progressive);
    }
}

TEST(ZJpegColourOut, ModelByMarkers) {
    struct Case {
        const char* fixture;
        ZJpegColourModel model;
    };
    const Case cases[] = {
        {"seq_grey", kZJpegGrey},      {"seq_sample_2x2", kZJpegYCbCr},
        {"seq_rgb", kZJpegRgb},        {"rgb_with_jfif", kZJpegYCbCr},
        {"rgb_ids_only", kZJpegRgb},   {"cmyk_pillow", kZJpegCmyk},
        {"cmyk_no_adobe", kZJpegCmyk}, {"ycck_magick", kZJpegYcck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Parse receives a bare pointer, so the bytes stay in a local that lives as long as f
        // does.
        std::string bytes = zjpeg::Jpeg(c.fixture);
        ZJpegFile f;
        ASSERT_TRUE(f.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
        ZJpegFrame frame;
        // The model is derived from the file and the frame together, so both steps must succeed
        // before it is asked for.
        ASSERT_TRUE(ZJpegReadFrame(f, &frame));
        EXPECT_EQ(ZJpegColourModelOf(f, frame), c.model);
    }
}

} // namespace
