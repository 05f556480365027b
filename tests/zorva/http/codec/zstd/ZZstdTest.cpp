// Hand-made Zstandard frames, each showing one rule of the format, and
// XXH64 against python's xxhash.
#include "ZZstd.h"
#include "ZTestSupport.h"
#include "ZTestText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Nested braces in the calls, such as {0x00, descriptor}, turn into Bytes here, which lets a frame
// be written as a list of its fields.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Zstandard stores its multi-byte fields least significant byte first; the magic below becomes 28
// B5 2F FD.
Bytes Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

const Bytes kMagic = Le32(0xFD2FB528u);

// Bit 0 marks the last block, bits 1 and 2 hold the type (0 raw, 1 RLE, 2 compressed, 3 reserved)
// and the 21 bits above hold the size. A last raw block of 2 bytes gives (2 << 3) | 1 = 17, so 11
// 00 00. For an RLE block the size is the length of the output, and just one byte follows.
Bytes BlockHeader(bool last, int type, uint32_t size) {
    uint32_t h = (size << 3) | uint32_t(type << 1) | (last ? 1 : 0);
    return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
}

Bytes RawBlock(const std::string& s, bool last = true) {
    return Cat({BlockHeader(last, 0, uint32_t(s.size())), Bytes(s.begin(), s.end())});
}

// A frame without a content size, window 1 KiB (descriptor 0).
Bytes Frame(const Bytes& blocks, uint8_t descriptor = 0) {
    // The 0x00 is the frame header descriptor: no single segment, no checksum, no dictionary id.
    // It makes the next byte a window descriptor, which is what the parameter sets.
    return Cat({kMagic, {0x00, descriptor}, blocks});
}

// A frame with a 1-byte content size and optionally a checksum.
Bytes SizedFrame(uint8_t size, const Bytes& blocks, bool checksum = false, uint32_t sum = 0) {
    // Bit 0x20 means single segment: the window byte is dropped and a one-byte content size takes
    // its place. Bit 0x04 promises four checksum bytes after the last block, so the flag and the
    // appended sum have to go together.
    Bytes b = Cat({kMagic, {uint8_t(0x20 | (checksum ? 4 : 0)), size}, blocks});
    return checksum ? Cat({b, Le32(sum)}) : b;
}

// A compressed block: raw literals "abc", then one sequence (literal length
// 3, match length 3) under RLE tables with offset code 2 and two extra bits:
// offset value 4 + extra, so the match reaches back 1 + extra bytes.
Bytes OneMatchBlock(uint8_t offsetExtra, uint8_t modes = 0x54) {
    // 0x18 is the raw literals header, 3 << 3, and 0x01 the sequence count. Modes 0x54 select RLE
    // for all three tables, each followed by its one code: literal length 3, offset 2, match
    // length 0, which means 3 bytes. Other modes get no code bytes: 0xFC asks to repeat earlier
    // tables, and 0x55 sets a reserved bit.
    Bytes body = modes == 0x54 ? Bytes{0x18, 'a', 'b', 'c', 0x01, modes, 0x03, 0x02, 0x00}
                               : Bytes{0x18, 'a', 'b', 'c', 0x01, modes};
    // The bit stream is read backwards from its highest set bit, the marker. RLE tables need no
    // state bits, so the two offset bits are all it holds. Extra 2 gives the value 4 + 2 = 6, and
    // values above 3 are offsets plus 3, so the match goes back 3 bytes. The extra must stay
    // within 0 to 3 or it would move the marker.
    body.push_back(uint8_t(0x04 | offsetExtra)); // marker bit, then 2 offset bits
    return Cat({BlockHeader(true, 2, uint32_t(body.size())), body});
}

struct Case {
    const char* name;
    Bytes input;
    ZDecodeStatus status;
    // Empty for the failing cases too, even where blocks before the fault had already produced
    // bytes.
    std::string output;
};

const ZDecodeStatus kDone = ZDecodeStatus::Done, kBad = ZDecodeStatus::Malformed;

std::vector<Case> Cases() {
    // A frame's checksum is the low 32 bits of XXH64 over its output with seed 0, hence the cast.
    uint32_t sumAb = uint32_t(ZXxh64("ab", 2, 0));
    // Some cases sit on a limit. Window descriptor 175 has exponent 21 and mantissa 7, a window of
    // 2 GiB plus seven eighths, 3.75 GiB; 176 is exponent 22, 4 GiB, and is refused. The 2-byte
    // content size fe ff is 65534 + 256 = 65790, far from the two bytes the block holds. A
    // dictionary id field of 0 means no dictionary, so that frame decodes.
    return {
        {"single segment, size 0, empty raw block", SizedFrame(0, BlockHeader(true, 0, 0)), kDone,
         ""},
        {"skippable frame alone", Cat({Le32(0x184D2A50u), Le32(0)}), kDone, ""},
        {"skippable frame of the last magic", Cat({Le32(0x184D2A5Fu), Le32(2), {7, 7}}), kDone, ""},
        {"skippable frame past the end", Cat({Le32(0x184D2A50u), Le32(5), {1}}), kBad, ""},
        {"two frames back to back", Cat({Frame(RawBlock("ab")), Frame(RawBlock("cd"))}), kDone,
         "abcd"},
        {"frames around a skippable frame",
         Cat({Frame(RawBlock("ab")), Le32(0x184D2A53u), Le32(1), {9}, Frame(RawBlock("cd"))}),
         kDone, "abcd"},
        {"one byte after the last frame", Cat({Frame(RawBlock("ab")), {0}}), kBad, ""},
        {"three bytes after the last frame", Cat({Frame(RawBlock("ab")), {0, 0, 0}}), kBad, ""},
        {"unknown magic", Cat({Le32(0xFD2FB527u), {0, 0}, RawBlock("ab")}), kBad, ""},
        {"RLE block", Frame(Cat({BlockHeader(true, 1, 5), {'z'}})), kDone, "zzzzz"},
        {"raw then RLE block", Frame(Cat({RawBlock("ab", false), BlockHeader(true, 1, 2), {'c'}})),
         kDone, "abcc"},
        {"reserved block type", Frame(Cat({BlockHeader(true, 3, 0)})), kBad, ""},
        {"raw block past the input", Frame(Cat({BlockHeader(true, 0, 9), {'a'}})), kBad, ""},
        {"reserved header bit", Cat({kMagic, {0x08, 0}, RawBlock("ab")}), kBad, ""},
        {"dictionary id 1", Cat({kMagic, {0x01, 0, 1}, RawBlock("ab")}), kBad, ""},
        {"dictionary id field of 0", Cat({kMagic, {0x01, 0, 0}, RawBlock("ab")}), kDone, "ab"},
        {"window descriptor 175", Frame(RawBlock("ab"), 175), kDone, "ab"},
        {"window descriptor 176", Frame(RawBlock("ab"), 176), kBad, ""},
        {"content size matches", SizedFrame(2, RawBlock("ab")), kDone, "ab"},
        {"content size one short", SizedFrame(2, RawBlock("abc")), kBad, ""},
        {"content size one over", SizedFrame(4, RawBlock("abc")), kBad, ""},
        {"2-byte content size adds 256", Cat({kMagic, {0x60, 0xfe, 0xff}, RawBlock("ab")}), kBad,
         ""},
        {"checksum matches", SizedFrame(2, RawBlock("ab"), true, sumAb), kDone, "ab"},
        {"checksum differs in bit 0", SizedFrame(2, RawBlock("ab"), true, sumAb ^ 1), kBad, ""},
        {"checksum missing", Cat({kMagic, {0x24, 2}, RawBlock("ab")}), kBad, ""},
        {"match at the frame's whole output", Frame(OneMatchBlock(2)), kDone, "abcabc"},
        {"match one byte further", Frame(OneMatchBlock(3)), kBad, ""},
        {"no match into an earlier frame", Cat({Frame(RawBlock("wxyz")), Frame(OneMatchBlock(3))}),
         kBad, ""},
        {"repeat tables in a frame's first block", Frame(OneMatchBlock(2, 0xFC)), kBad, ""},
        {"treeless literals in a frame's first block",
         Frame(Cat({BlockHeader(true, 2, 4), {0x13, 0x40, 0x00, 0x80}})), kBad, ""},
        {"sequence modes with reserved bits", Frame(OneMatchBlock(2, 0x55)), kBad, ""},
    };
}

TEST(ZZstd, HandMadeFrames) {
    for (const Case& c : Cases()) {
        ZBytes out;
        EXPECT_EQ(ZZstdDecode(c.input.data(), int32_t(c.input.size()), 0, &out), c.status)
            << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), size_t(out.Size())),
                  c.output)
            << c.name;
        // The short form has no status to return, so for a malformed frame it must give the same
        // empty bytes that the decode call leaves.
        EXPECT_TRUE(ZZstdDecompress(c.input.data(), int32_t(c.input.size()), 0).Equals(out))
            << c.name;
    }
}

TEST(ZZstd, MaximumOutputIsExact) {
    // The raw block gives 3 bytes; the second block adds 3 literals and a 3-byte match, 9 in all.
    // The limit of 8 is therefore crossed inside the last match, not at a block's edge.
    Bytes f = Frame(Cat({RawBlock("abc", false), OneMatchBlock(2)}));
    ZBytes out;
    EXPECT_EQ(ZZstdDecode(f.data(), int32_t(f.size()), 9, &out), kDone);
    EXPECT_EQ(out.Size(), 9);
    EXPECT_EQ(ZZstdDecode(f.data(), int32_t(f.size()), 8, &out), ZDecodeStatus::TooLarge);
    EXPECT_EQ(out.Size(), 0);
    // A negative maximum, an input too short for a magic number and a null input are reported as
    // malformed, unlike output that outgrows its limit.
    EXPECT_EQ(ZZstdDecode(f.data(), int32_t(f.size()), -1, &out), kBad);
    EXPECT_EQ(ZZstdDecode(f.data(), 3, 0, &out), kBad);
    EXPECT_EQ(ZZstdDecode(nullptr, 8, 0, &out), kBad);
}

// 16 raw literals, then a match at offset 16 under RLE tables: match length
// code 0 (3 bytes, the copies' longest overshoot) or 30 (33 bytes, two
// words and a bit).
Bytes LongOffsetBlock(uint8_t matchCode) {
    // 0x80 is 16 << 3, the one-byte header for 16 raw literals.
    Bytes body{0x80};
    for (char ch = 'a'; ch <= 'p'; ch++)
        body.push_back(uint8_t(ch));
    // Literal length code 16 and offset code 4; the stream: zero bits and
    // the marker, offset extra 3 (value 19), the literal length's 0 bit.
    for (uint8_t b :
         {uint8_t(0x01), uint8_t(0x54), uint8_t(16), uint8_t(4), matchCode, uint8_t(0x26)})
        body.push_back(b);
    return Cat({BlockHeader(true, 2, uint32_t(body.size())), body});
}

// Under every maximum from the exact size to past the copies' slack the
// output is the same, and nothing is written beyond the block the maximum
// allows (ASan watches it).
TEST(ZZstd, WordCopiesStayInsideTheMaximum) {
    const std::string period = "abcdefghijklmnop";
    // The match starts at the first literal, so the output repeats the 16 letters: 16 + 3 = 19
    // bytes for code 0, and 16 + 33 = 49, three periods and one letter, for code 30.
    for (auto [code, want] : {std::pair<uint8_t, std::string>{0, period + "abc"},
                              {30, period + period + period + "a"}}) {
        Bytes f = Frame(LongOffsetBlock(code));
        int64_t size = int64_t(want.size());
        // The frame declares no content size, so the maximum alone bounds the output. A fresh
        // buffer in each round keeps room left by a larger round from hiding a write past the end.
        for (int64_t max = size; max <= size + 40; max++) {
            ZBytes out;
            ASSERT_EQ(ZZstdDecode(f.data(), int32_t(f.size()), max, &out), kDone) << max;
            EXPECT_EQ(ztest::Str(out), want) << max;
        }
        ZBytes out;
        EXPECT_EQ(ZZstdDecode(f.data(), int32_t(f.size()), size - 1, &out),
                  ZDecodeStatus::TooLarge);
    }
}

// A declared content size above the maximum fails before anything is decoded.
TEST(ZZstd, DeclaredSizeAboveTheMaximum) {
    // 0xa0 announces a single segment with a 4-byte content size, here 0x40000000, 1 GiB, against
    // a maximum of 1 MiB. The block holds only two bytes, so decoding first would end in a size
    // mismatch, not in TooLarge.
    Bytes f = Cat({kMagic, {0xa0, 0, 0, 0, 0x40}, RawBlock("ab")});
    ZBytes out;
    EXPECT_EQ(ZZstdDecode(f.data(), int32_t(f.size()), 1 << 20, &out), ZDecodeStatus::TooLarge);
}

TEST(ZXxh64, AgreesWithPythonXxhash) {
    EXPECT_EQ(ZXxh64("", 0, 0), 0xEF46DB3751D8E999ull);
    // A negative length counts as empty and gives the same hash as the line above.
    EXPECT_EQ(ZXxh64("x", -5, 0), 0xEF46DB3751D8E999ull);
    std::string data;
    // Must stay the same formula as in the Python script below; the cast to char keeps the low 8
    // bits, as & 255 does there.
    for (int i = 0; i < 300; i++)
        data.push_back(char(i * 7 + (i >> 3)));
    std::vector<std::pair<int, uint64_t>> cases;
    std::string input;
    // XXH64 takes 32-byte stripes, then steps of 8, 4 and 1 bytes, so the lengths lie on and
    // beside those edges. With four seeds each that makes 64 cases, all answered by one Python
    // run.
    for (int n : {1, 3, 4, 7, 8, 9, 15, 16, 31, 32, 33, 63, 64, 65, 100, 299}) {
        for (uint64_t seed : {0ull, 1ull, 0x9E3779B185EBCA87ull, ~0ull}) {
            cases.push_back({n, seed});
            input += std::to_string(n) + " " + std::to_string(seed) + "\n";
        }
    }
    std::string script = "import sys, xxhash\n"
                         "data = bytes((i * 7 + (i >> 3)) & 255 for i in range(300))\n"
                         "for line in sys.stdin:\n"
                         "    n, seed = map(int, line.split())\n"
                         "    print(xxhash.xxh64_intdigest(data[:n], seed))\n";
    int code = -1;
    std::istringstream lines(ztest::RunPython(script, input, &code));
    // A Python without xxhash ends with an error code and stops the test here, before missing
    // lines could be read as hashes.
    ASSERT_EQ(code, 0);
    // The script answers line by line in the order of the input, so the hashes are matched to the
    // cases by position alone.
    for (auto [n, seed] : cases) {
        uint64_t want = 0;
        lines >> want;
        EXPECT_EQ(ZXxh64(data.data(), n, seed), want) << n << " " << seed;
    }
}

} // namespace
