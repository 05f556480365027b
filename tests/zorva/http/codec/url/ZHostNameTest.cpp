// Host names to ASCII (punycode labels), checked against the RFC 3492
// samples, python3's punycode codec and idn2.
#include "ZIdna.h"
#include "ZPunycode.h"
#include "ZUtf.h"

#include "ZTestSupport.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ztest::Str;

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(tolower(c));
    return s;
}

// UTF-8 text to code points (the test's own inputs are well-formed).
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> cps;
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        int32_t n = ZUtf::DecodeOneStrict(text.data() + at, int32_t(text.size() - at), &cp);
        if (n < 0) return {};
        cps.push_back(cp);
        at += size_t(n);
    }
    return cps;
}

std::string Encode(const std::vector<uint32_t>& cps) {
    return Str(ZPunycode::Encode(cps.data(), int32_t(cps.size())));
}

// The outputs of RFC 3492 section 7.1, samples A to S. Their inputs come from
// python3's decoder; upper-case letters in the digits are the samples'
// mixed-case annotations, which the encoder does not write.
const char* const kRfcSamples[] = {
    "egbpdaj6bu4bxfgehfvwxn",
    "ihqwcrb4cv8a8dqg056pqjye",
    "ihqwctvzc91f659drss3x8bo0yb",
    "Proprostnemluvesky-uyb24dma41a",
    "4dbcagdahymbxekheh6e0a7fei0b",
    "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd",
    "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa",
    "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c",
    "b1abfaaepdrnnbgefbaDotcwatmq2g4l",
    "PorqunopuedensimplementehablarenEspaol-fmd56a",
    "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g",
    "3B-ww4c5e180e575a65lsy2b",
    "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n",
    "Hello-Another-Way--fc4qua05auwb3674vfr0b",
    "2-u9tlzr9756bt3uc0v",
    "MajiKoi5-783gue6qz075azm5e",
    "de-jg4avhby1noc0d",
    "d9juau41awczczp",
    "-> $1.00 <--",
};

// The encoded text's digits after the last "-" in lower case.
std::string WithoutAnnotation(const std::string& s) {
    size_t dash = s.rfind('-');
    if (dash == std::string::npos) return Lower(s);
    return s.substr(0, dash + 1) + Lower(s.substr(dash + 1));
}

TEST(ZPunycode, EncodesTheRfcSamples) {
    std::string input;
    for (const char* s : kRfcSamples)
        input += std::string(s) + "\n";
    int code = 0;
    std::string decoded = ztest::RunPython(
        "import sys\n"
        "for l in sys.stdin.read().split('\\n')[:-1]:\n"
        "    sys.stdout.buffer.write(l.encode().decode('punycode').encode() + b'\\n')\n",
        input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(decoded);
    for (const char* sample : kRfcSamples) {
        std::string text;
        std::getline(lines, text);
        // The samples' basic code points keep their case; python decodes the
        // digits case-insensitively, so the input is exact.
        EXPECT_EQ(Encode(CodePoints(text)), WithoutAnnotation(sample)) << sample;
    }
}

TEST(ZPunycode, AgreesWithPythonOnRandomLabels) {
    std::mt19937 rng(3492);
    const uint32_t ranges[][2] = {{0x61, 0x7A},     {0xE0, 0x24F},      {0x3040, 0x30FF},
                                  {0x4E00, 0x9FFF}, {0x1F300, 0x1F6FF}, {0x10000, 0x10FFFF}};
    std::vector<std::vector<uint32_t>> labels;
    std::string input;
    for (int i = 0; i < 400; i++) {
        std::vector<uint32_t> cps(1 + rng() % 30);
        for (uint32_t& cp : cps) {
            const uint32_t* r = ranges[rng() % 6];
            cp = r[0] + rng() % (r[1] - r[0] + 1);
        }
        labels.push_back(cps);
        for (uint32_t cp : cps)
            input += std::to_string(cp) + " ";
        input += "\n";
    }
    int code = 0;
    std::string out = ztest::RunPython(
        "import sys\n"
        "for l in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print(''.join(chr(int(x)) for x in l.split()).encode('punycode').decode())\n",
        input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const auto& cps : labels) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(Encode(cps), expected);
    }
}

TEST(ZPunycode, RefusesBadCodePointsAndOverflow) {
    EXPECT_EQ(Encode({0x61, 0xD800}), "");
    EXPECT_EQ(Encode({0x110000}), "");
    // 4096 basic code points make (m - n) x (h + 1) pass 2^32 for U+10FFFF.
    std::vector<uint32_t> wide(4096, 'a');
    wide.push_back(0x10FFFF);
    EXPECT_EQ(Encode(wide), "");
    wide.resize(100);
    wide.push_back(0x10FFFF);
    EXPECT_NE(Encode(wide), "");
}

TEST(ZUtf, DecodeOneStrictGivesLengthOrMinusOne) {
    struct Case {
        const char* bytes;
        int32_t available;
        int32_t length;
        uint32_t cp;
    } cases[] = {
        {"A", 1, 1, 0x41},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xC3\xA9", 1, -1, 0},         // cut short
        {"\xC0\xAF", 2, -1, 0},         // overlong
        {"\xE0\x9F\xBF", 3, -1, 0},     // overlong three bytes
        {"\xED\xA0\x80", 3, -1, 0},     // surrogate
        {"\xF4\x90\x80\x80", 4, -1, 0}, // above U+10FFFF
        {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"\x80", 1, -1, 0},
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(ZUtf::DecodeOneStrict(c.bytes, c.available, &cp), c.length) << c.bytes;
        if (c.length > 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(ZIdna, AsciiLabelsComeBackByteForByte) {
    const char* hosts[] = {"WWW.Example.COM",     "a..b", "trailing.", ".", "x_y-z.123",
                           "Mixed.bücher.Example"};
    EXPECT_EQ(Str(ZIdna::ToAscii(hosts[0])), "WWW.Example.COM");
    EXPECT_EQ(Str(ZIdna::ToAscii(hosts[1])), "a..b");
    EXPECT_EQ(Str(ZIdna::ToAscii(hosts[2])), "trailing.");
    EXPECT_EQ(Str(ZIdna::ToAscii(hosts[3])), ".");
    EXPECT_EQ(Str(ZIdna::ToAscii(hosts[4])), "x_y-z.123");
    // Only the non-ASCII label changes; no case folding anywhere.
    EXPECT_EQ(Str(ZIdna::ToAscii(hosts[5])), "Mixed.xn--bcher-kva.Example");
    EXPECT_EQ(Str(ZHostToAscii(ZString())), "");
    EXPECT_EQ(Str(ZHostToAscii(ZString::FromCString("bücher.de"))), "xn--bcher-kva.de");
}

TEST(ZIdna, InvalidHostsGiveEmpty) {
    // Distinct code points far apart cost several punycode digits each.
    std::string longLabel;
    for (uint32_t i = 0; i < 24; i++) {
        char utf8[4];
        longLabel.append(utf8, size_t(ZUtf::EncodeCodePoint(0x4E00 + 331 * i, utf8)));
    }
    std::string tooMany;
    for (int i = 0; i < 257; i++)
        tooMany += "é";
    const std::string cases[] = {
        "a.\xFF.com",       // invalid byte
        "caf\xC3",          // cut short
        "\xED\xA0\x80.com", // surrogate
        longLabel + ".com", // label beyond 63 bytes
        tooMany + ".com",   // more than 256 code points
    };
    for (const std::string& c : cases)
        EXPECT_EQ(Str(ZIdna::ToAscii(c.c_str())), "") << c;
    EXPECT_GT(Encode(CodePoints(longLabel)).size(), 59u);
    // The code point limit holds for ASCII labels too, which are otherwise
    // copied without checks.
    std::string ascii(256, 'a');
    EXPECT_EQ(Str(ZIdna::ToAscii((ascii + ".com").c_str())), ascii + ".com");
    EXPECT_EQ(Str(ZIdna::ToAscii((ascii + "a.com").c_str())), "");
}

// Lower-case, normalised hosts need no IDNA mapping, so idn2 must agree.
TEST(ZIdna, AgreesWithIdn2WhereNoMappingApplies) {
    const char* hosts[] = {"bücher.example", "日本語.jp",  "пример.испытание", "例子.测试",
                           "παράδειγμα.gr",  "münchen.de", "xn--bcher-kva.de", "café.fr",
                           "ñandú.com.ar",   "한국.kr",    "ελληνικά.ελ",      "sub.straße-x.de"};
    std::string args;
    for (const char* h : hosts)
        args += std::string(" '") + h + "'";
    int code = 0;
    std::string out = ztest::RunCommand("idn2" + args, "", &code);
    ASSERT_EQ(code, 0) << out;
    std::istringstream lines(out);
    for (const char* h : hosts) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(Str(ZIdna::ToAscii(h)), expected) << h;
    }
}

} // namespace
