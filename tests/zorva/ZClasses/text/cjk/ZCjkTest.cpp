// CJK decoders: every pointer against the Debian references, the GBK-style
// private-use positions listed explicitly, and the decoders' byte rules.
#include "ZCjk.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"
#include "ZUtf.h"

namespace {

using Decoder = uint16_t* (*)(const char*, int32_t, uint16_t*, int32_t);

// Runs one decoder over the whole string and trims the buffer to the end pointer it returns. Two
// units per byte plus four leaves room for every case here. The length comes from the string, so
// NUL bytes reach the decoder. A negative capacity means the full buffer; an explicit one is
// passed on unchecked and must not exceed bytes.size() * 2 + 4.
std::vector<uint16_t> Decode(Decoder f, const std::string& bytes, int32_t capacity = -1) {
    std::vector<uint16_t> out(bytes.size() * 2 + 4, 0xEEEE);
    if (capacity < 0) capacity = static_cast<int32_t>(out.size());
    uint16_t* end = f(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(), capacity);
    out.resize(end - out.data());
    return out;
}

std::vector<uint16_t> Units(std::initializer_list<uint16_t> u) {
    return u;
}

// UTF-16 of a UTF-8 reference line.
std::vector<uint16_t> Wide(const std::string& utf8) {
    // UTF-16 needs at most one unit per UTF-8 byte (a four-byte sequence becomes two units), so
    // the buffer fits any line; the extra unit keeps it non-empty for an empty line.
    std::vector<uint16_t> w(utf8.size() + 1);
    w.resize(ZUtf::Utf8ToWideInto(w.data(), utf8.data(), int32_t(utf8.size())));
    return w;
}

// The reference decoder gives an unmapped pair with an ASCII trail back as
// U+FFFD and the ASCII byte; ours consumes both bytes of a pair that has a
// valid trail, so only the U+FFFD remains.
std::vector<uint16_t> PairConsumed(std::vector<uint16_t> ref) {
    // {FFFD, 0040} becomes {FFFD}, while a mapped two-unit result such as {00CA, 0304} passes
    // through whole because its first unit is not U+FFFD.
    if (ref.size() == 2 && ref[0] == 0xFFFD && ref[1] < 0x80) ref.pop_back();
    return ref;
}

const char kEncodingRsData[] = "/usr/share/cargo/registry/encoding_rs-0.8.31/src/test_data/";

// Per-pointer input and reference lines (after the 5-line header).
bool LoadPointerFiles(const std::string& name, std::vector<std::string>* in,
                      std::vector<std::string>* ref) {
    std::string a, b;
    if (!ztest::ReadFile(kEncodingRsData + name + "_in.txt", &a) ||
        !ztest::ReadFile(kEncodingRsData + name + "_in_ref.txt", &b))
        return false;
    auto split = [](const std::string& s, std::vector<std::string>* lines) {
        size_t pos = 0;
        // Leaves pos just after the fifth newline, so that index 0 of each list is pointer 0.
        for (int skip = 0; skip < 5; skip++)
            pos = s.find('\n', pos) + 1;
        while (pos < s.size()) {
            size_t nl = s.find('\n', pos);
            lines->push_back(s.substr(pos, nl - pos));
            pos = nl + 1;
        }
    };
    split(a, in);
    split(b, ref);
    // The tests index both lists with the same p, so unequal lengths count as a load failure; so
    // does an empty list, which would otherwise compare nothing and pass.
    return in->size() == ref->size() && !in->empty();
}

// Decodes one pair given as a number with the lead byte on top: 0xB0A1 is sent as B0 A1 and
// returns 0x554A. Anything but exactly one written unit returns 0.
uint16_t Gb(uint16_t bytes) {
    char b[2] = {char(bytes >> 8), char(bytes & 0xFF)};
    uint16_t out[2];
    return ZCjk::DecodeGb18030(b, 2, out, 2) == out + 1 ? out[0] : 0;
}

} // namespace

// Besides mapped pairs, the rows fix how decoding resumes after bad input: an unusable lead gives
// U+FFFD and only that byte is consumed, so 81 30 81 becomes FFFD, 30, FFFD. The four-byte rows
// sit on range edges: 84 31 A4 39 is U+FFFF and the next position is unmapped; E3 32 9A 35 is
// U+10FFFF and the next is unmapped again.
TEST(ZCjk, ReferenceValues) {
    struct Case {
        Decoder f;
        const char* bytes;
        std::vector<uint16_t> units;
    } cases[] = {
        {ZCjk::DecodeBig5, "\xA4\x40", {0x4E00}},
        {ZCjk::DecodeBig5, "\xA1\x40", {0x3000}},
        {ZCjk::DecodeBig5, "\x87\x40", {0x43F0}},
        {ZCjk::DecodeBig5, "\x88\x62", {0x00CA, 0x0304}},
        {ZCjk::DecodeBig5, "\x88\x64", {0x00CA, 0x030C}},
        {ZCjk::DecodeBig5, "\x88\xA3", {0x00EA, 0x0304}},
        {ZCjk::DecodeBig5, "\x88\xA5", {0x00EA, 0x030C}},
        {ZCjk::DecodeBig5, "\xA4\x20", {0xFFFD, 0x20}},
        {ZCjk::DecodeBig5, "\x80\xFF\xA4", {0xFFFD, 0xFFFD, 0xFFFD}},
        {ZCjk::DecodeGb18030, "\xB0\xA1", {0x554A}},
        {ZCjk::DecodeGb18030, "\x81\x40", {0x4E02}},
        {ZCjk::DecodeGb18030, "\xA1\xA1", {0x3000}},
        {ZCjk::DecodeGb18030, "\xA2\xE3", {0xE76C}},
        {ZCjk::DecodeGb18030, "\xA6\xD9", {0xE78D}},
        {ZCjk::DecodeGb18030, "\xFE\x50", {0xE815}},
        {ZCjk::DecodeGb18030, "\xFE\xFE", {0xE4C5}},
        {ZCjk::DecodeGb18030, "\x81\xFF", {0x003F}},
        {ZCjk::DecodeGb18030, "\x81\x30\x81\x30", {0x0080}},
        {ZCjk::DecodeGb18030, "\x84\x31\xA4\x39", {0xFFFF}},
        {ZCjk::DecodeGb18030, "\x90\x30\x81\x30", {0xD800, 0xDC00}},
        {ZCjk::DecodeGb18030, "\xE3\x32\x9A\x35", {0xDBFF, 0xDFFF}},
        {ZCjk::DecodeGb18030, "\x84\x31\xA5\x30", {0xFFFD}},
        {ZCjk::DecodeGb18030, "\xE3\x32\x9A\x36", {0xFFFD}},
        {ZCjk::DecodeGb18030, "\x81\x35\xF4\x37", {0xE7C7}},
        {ZCjk::DecodeGb18030, "\x80", {0x20AC}},
        {ZCjk::DecodeGb18030, "\xFF", {0xF8F5}},
        {ZCjk::DecodeGb18030, "\x81\x30\x81", {0xFFFD, 0x30, 0xFFFD}},
        {ZCjk::DecodeGb18030, "\x81\x20", {0xFFFD, 0x20}},
        {ZCjk::DecodeGb18030, "a\0b", {'a'}},
        {ZCjk::DecodeShiftJis, "\x88\x9F", {0x4E9C}},
        {ZCjk::DecodeShiftJis, "\x81\x40", {0x3000}},
        {ZCjk::DecodeShiftJis, "\x87\x40", {0x2460}},
        {ZCjk::DecodeShiftJis, "\xFA\x40", {0x2170}},
        {ZCjk::DecodeShiftJis, "\xFC\x4B", {0x9ED1}},
        {ZCjk::DecodeShiftJis, "\xA5", {0xFF65}},
        {ZCjk::DecodeShiftJis, "\xF0\x40", {0xE000}},
        {ZCjk::DecodeShiftJis, "\xF9\xFC", {0xE757}},
        {ZCjk::DecodeShiftJis, "\xA0\x80\xFD", {0xFFFD, 0x80, 0xFFFD}},
        {ZCjk::DecodeShiftJis, "\x88\x20", {0xFFFD, 0x20}},
    };
    for (const Case& c : cases) {
        // strlen cuts the "a\0b" row down to "a", so the next line restores its three bytes. That
        // row expects the GB18030 decoder to stop at the NUL. A new row consisting of plain "a"
        // would be rewritten as well.
        std::string bytes(c.bytes, std::strlen(c.bytes));
        if (bytes == "a") bytes = std::string("a\0b", 3);
        EXPECT_EQ(Decode(c.f, bytes), c.units)
            << ztest::ToHex((const uint8_t*)bytes.data(), bytes.size());
    }
    // Big5 and Shift_JIS keep NUL bytes as 0 units.
    EXPECT_EQ(Decode(ZCjk::DecodeBig5, std::string("a\0b", 3)), Units({'a', 0, 'b'}));
    EXPECT_EQ(Decode(ZCjk::DecodeShiftJis, std::string("a\0b", 3)), Units({'a', 0, 'b'}));
}

// A short destination ends the decode at capacity and never splits a pair.
TEST(ZCjk, CapacityLimits) {
    EXPECT_EQ(Decode(ZCjk::DecodeGb18030, "abcd", 3), Units({'a', 'b', 'c'}));
    EXPECT_EQ(Decode(ZCjk::DecodeBig5, "abcd", 3), Units({'a', 'b', 'c'}));
    EXPECT_EQ(Decode(ZCjk::DecodeShiftJis, "abcd", 3), Units({'a', 'b', 'c'}));
    // One unit is left after 'a', but U+10000 needs two, so the decode ends with that unit unused.
    // The Big5 line below does the same with 88 62, whose two units are a letter and a combining
    // mark.
    EXPECT_EQ(Decode(ZCjk::DecodeGb18030, "a\x90\x30\x81\x30", 2), Units({'a'}));
    EXPECT_EQ(Decode(ZCjk::DecodeBig5, "a\x88\x62", 2), Units({'a'}));
    uint16_t out[4];
    // With no capacity, no source or no destination, the destination pointer itself comes back,
    // which callers read as zero units written.
    EXPECT_EQ(ZCjk::DecodeGb18030("ab", 2, out, 0), out);
    EXPECT_EQ(ZCjk::DecodeBig5(nullptr, 2, out, 4), out);
    EXPECT_EQ(ZCjk::DecodeShiftJis("ab", 2, nullptr, 4), nullptr);
    // Long ASCII runs take the block path and stop exactly at capacity.
    std::string text(100, 'q');
    EXPECT_EQ(Decode(ZCjk::DecodeGb18030, text, 37).size(), 37u);
    // Checks the hand-over from the ASCII run to pair decoding: the two bytes after 100 letters
    // must still be read as one pair.
    EXPECT_EQ(Decode(ZCjk::DecodeGb18030, text + "\xB0\xA1").back(), 0x554A);
}

// Big5: every pointer of the reference index (BMP only, the two-unit
// pointers included).
TEST(ZCjk, Big5MatchesReference) {
    std::vector<std::string> in, ref;
    ASSERT_TRUE(LoadPointerFiles("big5", &in, &ref));
    // 126 lead bytes times 157 trail bytes.
    ASSERT_EQ(in.size(), 19782u);
    for (size_t p = 0; p < in.size(); p++) {
        std::vector<uint16_t> want = Wide(ref[p]);
        // Reference characters beyond the BMP arrive as a surrogate pair, for which the decoder
        // gives a single U+FFFD. The base-plus-combining-mark pairs are not surrogates and keep
        // both units.
        if (want.size() == 2 && want[0] >= 0xD800 && want[0] <= 0xDBFF) want = {0xFFFD};
        want = PairConsumed(want);
        ASSERT_EQ(Decode(ZCjk::DecodeBig5, in[p]), want) << "pointer " << p;
    }
}

// Shift_JIS: every pointer, against the reference index.
TEST(ZCjk, ShiftJisMatchesReference) {
    std::vector<std::string> in, ref;
    ASSERT_TRUE(LoadPointerFiles("shift_jis", &in, &ref));
    for (size_t p = 0; p < in.size(); p++)
        ASSERT_EQ(Decode(ZCjk::DecodeShiftJis, in[p]), PairConsumed(Wide(ref[p])))
            << "pointer " << p;
}

// GB18030 two-byte: every position against the current reference index,
// except the positions where GBK's private-use assignment is kept.
TEST(ZCjk, GbTwoByteMatchesReferenceWithPrivateUseKept) {
    // Each span maps to consecutive private-use values from pua on. The FE row is split because 7F
    // is not a trail byte: FE7E gives E815 + 2E = E843, and FE80 continues with E844.
    struct Kept {
        uint16_t first, last, pua;
    } kept[] = {
        {0xA2E3, 0xA2E3, 0xE76C}, {0xA3A0, 0xA3A0, 0xE5E5}, {0xA8BC, 0xA8BC, 0xE7C7},
        {0xA8BF, 0xA8BF, 0xE7C8}, {0xA989, 0xA995, 0xE7E7}, {0xFE50, 0xFE7E, 0xE815},
        {0xFE80, 0xFEA0, 0xE844},
    };
    auto keptValue = [&](uint16_t pos) -> int {
        for (const Kept& k : kept)
            if (pos >= k.first && pos <= k.last) return k.pua + (pos - k.first);
        return -1;
    };
    std::vector<std::string> in, ref;
    ASSERT_TRUE(LoadPointerFiles("gb18030", &in, &ref));
    // 126 lead bytes times 190 trail bytes (40 to FE without 7F).
    ASSERT_EQ(in.size(), 126u * 190u);
    int deviations = 0;
    for (size_t p = 0; p < in.size(); p++) {
        ASSERT_EQ(in[p].size(), 2u);
        uint16_t pos = uint16_t(uint8_t(in[p][0]) << 8 | uint8_t(in[p][1]));
        std::vector<uint16_t> want = Wide(ref[p]);
        int pua = keptValue(pos);
        uint16_t got = Gb(pos);
        // A kept position counts as a deviation only where the reference has another value; where
        // both agree, the ordinary comparison below covers it.
        if (pua >= 0 && want != std::vector<uint16_t>{uint16_t(pua)}) {
            deviations++;
            ASSERT_EQ(got, pua) << std::hex << pos;
        } else {
            ASSERT_EQ(std::vector<uint16_t>{got}, want) << std::hex << pos;
        }
    }
    // The spans hold 97 positions (four single ones, then 13, 47 and 33). 83 differ from the
    // reference and 14 agree, so a change to either side shows up in this count.
    EXPECT_EQ(deviations, 83);
}

// GB18030 four-byte: the whole BMP range and supplementary code points
// against python3's codec (the one swapped position aside).
TEST(ZCjk, GbFourByteMatchesPython) {
    // Splits each linear position into four bytes with 126 × 10 × 10 = 12600 positions per lead
    // byte. The last one, 39419, gives 84 31 A4 39, the code for U+FFFF. Supplementary code points
    // are sampled every 997.
    std::string script =
        "import sys\n"
        "out = []\n"
        "for p in range(39420):\n"
        "    b1, r = divmod(p, 12600); b2, r = divmod(r, 1260); b3, b4 = divmod(r, 10)\n"
        "    out.append(bytes([b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30]))\n"
        "for cp in range(0x10000, 0x110000, 997):\n"
        "    out.append(chr(cp).encode('gb18030'))\n"
        "sys.stdout.buffer.write(b''.join(out))\n";
    int rc;
    std::string bytes = ztest::RunPython(script, "", &rc);
    ASSERT_EQ(rc, 0);
    std::string ref = ztest::RunPython("import sys\nsys.stdout.buffer.write(sys.stdin.buffer.read()"
                                       ".decode('gb18030').encode('utf-16-le'))",
                                       bytes, &rc);
    ASSERT_EQ(rc, 0);
    std::vector<uint16_t> want(ref.size() / 2);
    // Copies python's little-endian UTF-16 straight into native units, so the comparison relies on
    // a little-endian host.
    std::memcpy(want.data(), ref.data(), ref.size());
    // The first 39420 sequences give one unit each, so a unit's index equals its linear position:
    // 7457 = 5 × 1260 + 115 × 10 + 7, which is 81 35 F4 37.
    want[7457] = 0xE7C7; // the current reference index places U+E7C7 here
    std::vector<uint16_t> got = Decode(ZCjk::DecodeGb18030, bytes);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], want[i]) << i;
}
