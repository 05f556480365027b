/*
 * Checks Base64 encoding and decoding at two levels: the raw functions that work on caller
 * buffers, and the ZBytes methods built for whole arrays. Encoding is compared with known texts,
 * with Python, and between the scalar and SSSE3 kernels. Decoding is compared with tables of
 * accepted and refused texts, with Python's output in several forms, and across the relaxed,
 * strict and tolerant modes. The random inputs come from fixed seeds, so a failing case comes back
 * on the next run.
 */
#include "ZBase64.h"
#include "ZBase64Kernels.h"
#include "ZBytes.h"
#include "ZString.h"
#include "ZSysCpu.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The buffer has exactly the predicted length and starts as '?', which is not a Base64 character,
// so a position the encoder skips shows up in the comparison.
std::string Encode(const std::vector<uint8_t>& in) {
    std::string out(size_t(ZBase64EncodedLength(int64_t(in.size()))), '?');
    ZBase64Encode(in.data(), int32_t(in.size()), out.data());
    return out;
}

std::string Hex(const ZBytes& b) {
    return ztest::ToHex(b.Data(), size_t(b.Size()));
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

TEST(ZBase64, EncodesKnownTexts) {
    // The last two short rows reach the end of the alphabet: 0xfb 0xff splits into 111110, 111111
    // and 1111 padded with 00, that is 62, 63 and 60, written "+/8" and one '='. Inputs are
    // measured with strlen, so none can hold a zero byte.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
        {"\xff", "/w=="}, {"\xfb\xff", "+/8="},   {"sixteen bytes!!!", "c2l4dGVlbiBieXRlcyEhIQ=="}};
    for (const Case& c : cases) {
        std::vector<uint8_t> in(c.in, c.in + strlen(c.in));
        EXPECT_EQ(Encode(in), c.out) << c.in;
    }
}

// Lengths are given explicitly here, which lets a row hold zero bytes.
TEST(ZBase64, ToBase64GivesAString) {
    struct Case {
        const char* in;
        int32_t length;
        const char* out;
    } cases[] = {{"abc", 3, "YWJj"},
                 {"\xff", 1, "/w=="},
                 {"\0\0", 2, "AAA="},
                 {"0123456789abcdef", 16, "MDEyMzQ1Njc4OWFiY2RlZg=="}};
    for (const Case& c : cases) {
        ZString text = ZBytes::FromData(c.in, uint32_t(c.length)).ToBase64();
        EXPECT_STREQ(text.CStr(), c.out);
        EXPECT_EQ(text.Length(), int32_t(strlen(c.out)));
    }
    // An empty array gives a null string, not an empty one.
    EXPECT_TRUE(ZBytes().ToBase64().IsNull());
}

// The vector kernel must give the scalar text for every length and value.
TEST(ZBase64, VectorKernelMatchesScalar) {
    if (!ZSysCpuHasX86Feature(kZSysX86Ssse3)) GTEST_SKIP() << "no SSSE3";
    std::mt19937 rng(7);
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; i++)
        all[size_t(i)] = uint8_t(i);
    // Up to 256 the input is a prefix of all byte values in order; longer inputs are random.
    for (size_t n = 0; n <= 300; n++) {
        std::vector<uint8_t> in = n <= 256
                                      ? std::vector<uint8_t>(all.begin(), all.begin() + long(n))
                                      : RandomBytes(rng, n);
        std::string scalar(size_t(ZBase64EncodedLength(int64_t(n))), '?');
        ZBase64EncodeScalar(in.data(), int32_t(n), scalar.data());
        std::string vector(scalar.size(), '?');
        int32_t done = ZBase64EncodeBlocksSsse3(in.data(), vector.data(), int32_t(n));
        // The kernel turns 12 bytes into 16 characters per step and goes on only while 16 bytes
        // remain: 27 bytes give (27 - 4) / 12 * 12 = 12 done, 28 give 24.
        EXPECT_EQ(done, n < 16 ? 0 : int32_t((n - 4) / 12 * 12)) << n;
        // The scalar code finishes the rest. As done is a multiple of 12, it starts on a whole
        // group: 24 bytes done means writing from character 32.
        ZBase64EncodeScalar(in.data() + done, int32_t(n) - done, vector.data() + done / 3 * 4);
        ASSERT_EQ(vector, scalar) << n;
    }
}

TEST(ZBase64, EncodeAgreesWithPython) {
    std::mt19937 rng(11);
    std::string input, expected;
    // No length is 0, because the script's split() would drop an empty line and the outputs would
    // no longer line up.
    for (size_t n : {1, 2, 3, 15, 16, 17, 28, 29, 100, 1000, 4097}) {
        std::vector<uint8_t> data = RandomBytes(rng, n);
        input += ztest::ToHex(data) + "\n";
        expected += Encode(data) + "\n";
    }
    int code = -1;
    std::string out =
        ztest::RunPython("import sys, base64\n"
                         "for line in sys.stdin.read().split():\n"
                         "    print(base64.b64encode(bytes.fromhex(line)).decode())\n",
                         input, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(out, expected);
}

TEST(ZBase64, DecodeAcceptsAndRejects) {
    // These are the relaxed rules. Padding may be left out, but if present it must complete the
    // group and end the text. Both alphabets may mix, and space, tab, CR and LF are skipped while
    // \v and \f are not. "YR==" passes although R is 010001: its low four bits belong to no byte
    // and are dropped.
    struct Case {
        const char* text;
        bool ok;
        const char* hex;
    } cases[] = {
        {"YWJj", true, "616263"}, {"YW Jj", true, "616263"},
        {"YQ==", true, "61"},     {"YQ", true, "61"},
        {"YWI=", true, "6162"},   {"YWI", true, "6162"},
        {"Y Q = = ", true, "61"}, {"\tYW\r\nJj\n", true, "616263"},
        {"+/8=", true, "fbff"},   {"-_8=", true, "fbff"},
        {"+_8", true, "fbff"},    {"YR==", true, "61"},
        {"Y", false, ""},         {"YQ=", false, ""},
        {"YQ==YQ", false, ""},    {"Y===", false, ""},
        {"YWJj=", false, ""},     {"YWI==", false, ""},
        {"YW.j", false, ""},      {"YWJj.", false, ""},
        {"YW\vJj", false, ""},    {"YW\fJj", false, ""},
        {"YWJ\x80", false, ""},   {"=", false, ""},
        {"YWJjY", false, ""},     {"YQ===", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with known contents, since a failed decode must leave the target as it was;
        // "keep" is 6b656570 in hex.
        ZBytes out = ZBytes::FromData("keep", 4);
        EXPECT_EQ(ZBytes::FromBase64(c.text, strlen(c.text), false, &out), c.ok) << c.text;
        EXPECT_EQ(Hex(out), c.ok ? c.hex : "6b656570") << c.text; // unchanged on failure
    }
    ZBytes out;
    EXPECT_FALSE(ZBytes::FromBase64("YQ\0==", 5, false, &out)); // NUL is not white space
}

TEST(ZBase64, EmptyResults) {
    // The third argument says whether an empty result counts as success. Without it, text of
    // nothing but spaces fails and the target keeps its byte; with it, the target becomes null.
    ZBytes out = ZBytes::FromData("x", 1);
    EXPECT_FALSE(ZBytes::FromBase64("   ", 3, false, &out));
    EXPECT_EQ(out.Size(), 1);
    EXPECT_TRUE(ZBytes::FromBase64("   ", 3, true, &out));
    EXPECT_TRUE(out.IsNull());
    out = ZBytes::FromData("x", 1);
    EXPECT_TRUE(ZBytes::FromBase64("", 0, true, &out));
    EXPECT_TRUE(out.IsNull());
    EXPECT_FALSE(ZBytes::FromBase64("", 0, false, &out));
    // A null text with a length fails even when empty results are allowed.
    EXPECT_FALSE(ZBytes::FromBase64(nullptr, 4, true, &out));
    EXPECT_FALSE(ZBytes::FromBase64CStr("", &out));
    EXPECT_FALSE(ZBytes::FromBase64CStr(nullptr, &out));
    ASSERT_TRUE(ZBytes::FromBase64CStr("YWJj", &out));
    EXPECT_EQ(Hex(out), "616263");
}

// Python writes each random buffer in both alphabets, padded and not, and
// in MIME lines (breaks kept within our line as CR, tab, space); all must
// decode to the same bytes.
TEST(ZBase64, DecodeAgreesWithPython) {
    std::mt19937 rng(23);
    std::vector<std::vector<uint8_t>> buffers;
    std::string input;
    // Steps of 7 from 1 give lengths 1, 8, 15 and so on, whose remainders by 3 run through 1, 2
    // and 0, so texts with two, one and no padding characters all occur.
    for (size_t n = 1; n < 200; n += 7)
        buffers.push_back(RandomBytes(rng, n));
    buffers.push_back(RandomBytes(rng, 5000));
    for (const auto& b : buffers)
        input += ztest::ToHex(b) + "\n";
    int code = -1;
    // Each buffer comes back as one line with its four forms split by '|', which is in neither
    // alphabet. The MIME breaks lose their '\n' so that they cannot end the line early.
    std::string out =
        ztest::RunPython("import sys, base64\n"
                         "for line in sys.stdin.read().split():\n"
                         "    d = bytes.fromhex(line)\n"
                         "    u = base64.urlsafe_b64encode(d).decode()\n"
                         "    m = base64.encodebytes(d).decode().replace('\\n', '\\r\\t ')\n"
                         "    print(base64.b64encode(d).decode(), u, u.rstrip('='), m, sep='|')\n",
                         input, &code);
    ASSERT_EQ(code, 0);
    size_t start = 0;
    for (const auto& b : buffers) {
        size_t end = out.find("\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = out.substr(start, end - start);
        start = end + 1;
        size_t from = 0;
        for (int form = 0; form < 4; form++) {
            // The fourth form has no bar after it and runs to the end of the line.
            size_t bar = form < 3 ? line.find('|', from) : line.size();
            std::string text = line.substr(from, bar - from);
            from = bar + 1;
            ZBytes decoded;
            ASSERT_TRUE(ZBytes::FromBase64(text.data(), text.size(), false, &decoded)) << text;
            EXPECT_EQ(Hex(decoded), ztest::ToHex(b)) << "form " << form;
        }
    }
}

// The same texts through the three modes: what each accepts and gives.
// "-" marks a failure.
TEST(ZBase64, ModesAcceptAndGive) {
    // In the tolerant column, "Y=Jj" is read as 24, 0, 9, 35, which makes 60 02 63; the one '='
    // then costs the group its last byte, leaving 6002. In "YQ==YWJj" the padding closes its group
    // and decoding goes on with the next.
    struct Case {
        const char* text;
        const char* relaxed;
        const char* strict;
        const char* tolerant;
    } cases[] = {
        {"YWJj", "616263", "616263", "616263"},
        {"YW Jj\r\n", "616263", "616263", "616263"},
        {"YQ==", "61", "61", "61"},
        {"YQ", "61", "-", "61"}, // unpadded tail: its bytes are kept
        {"YWI", "6162", "-", "6162"},
        {"YWJjZA", "61626364", "-", "61626364"},
        {"YWJjZGU", "6162636465", "-", "6162636465"},
        {"YQ=", "-", "-", "61"},
        {"YWJjZ", "-", "-", "616263"}, // a lone final character holds no byte
        {"YR==", "61", "-", "61"},     // spare bits set
        {"YWJ=", "6162", "-", "6162"}, // spare bits set
        {"-_8=", "fbff", "-", "fbff"}, // URL alphabet
        {"YW.Jj", "-", "-", "616263"}, // stray byte
        {"YQ==YWJj", "-", "-", "61616263"},
        {"Y=Jj", "-", "-", "6002"}, // padding inside a group counts as zero bits
        {"Y", "-", "-", ""},
        {"", "", "", ""},
    };
    // Pairs each mode with its column through a member pointer, so one loop runs every text in
    // every mode.
    const struct {
        uint32_t mode;
        const char* Case::*want;
    } modes[] = {{kZBase64Relaxed, &Case::relaxed},
                 {kZBase64Strict, &Case::strict},
                 {kZBase64Tolerant, &Case::tolerant}};
    for (const Case& c : cases) {
        for (const auto& m : modes) {
            uint8_t out[16];
            int64_t n = ZBase64Decode(c.text, int64_t(strlen(c.text)), out, sizeof out, m.mode);
            std::string want = c.*m.want;
            // "-" has to differ from "", which means success with no bytes, as for "Y" in tolerant
            // mode.
            if (want == "-") {
                EXPECT_EQ(n, -1) << c.text << " mode " << m.mode;
            } else {
                ASSERT_GE(n, 0) << c.text << " mode " << m.mode;
                EXPECT_EQ(ztest::ToHex(out, size_t(n)), want) << c.text << " mode " << m.mode;
            }
        }
    }
}

TEST(ZBase64, DecodeRespectsCapacityAndArguments) {
    uint8_t out[4];
    for (uint32_t mode : {kZBase64Relaxed, kZBase64Strict, kZBase64Tolerant}) {
        // The text holds four bytes: room for three must fail instead of cutting the result short,
        // and room for exactly four is enough.
        EXPECT_EQ(ZBase64Decode("YWJjZA==", 8, out, 3, mode), -1) << mode;
        EXPECT_EQ(ZBase64Decode("YWJjZA==", 8, out, 4, mode), 4) << mode;
        EXPECT_EQ(ZBase64Decode(nullptr, 4, out, 4, mode), -1) << mode;
        EXPECT_EQ(ZBase64Decode("YWJj", -1, out, 4, mode), -1) << mode;
        // Empty text needs no output buffer, so a null one with no capacity succeeds.
        EXPECT_EQ(ZBase64Decode("", 0, nullptr, 0, mode), 0) << mode;
    }
    // The room is exactly what an unpadded text of each length gives.
    for (int64_t n = 0; n <= 12; n++) {
        std::string text(size_t(n), 'A');
        uint8_t big[16];
        // A remainder of 1 leaves a lone character of 6 bits, too few for a byte, so relaxed mode
        // fails. Otherwise six characters, for example, carry 36 bits and give 4 bytes.
        int64_t want = n % 4 == 1 ? -1 : ZBase64DecodedRoom(n);
        EXPECT_EQ(ZBase64Decode(text.data(), n, big, sizeof big, kZBase64Relaxed), want) << n;
    }
}

// With the flag, a failure leaves no decoded byte behind; without it the
// bytes written before the fault stay.
TEST(ZBase64, WipeOnFailureZeroesWhatWasWritten) {
    const char text[] = "////////////////!"; // 12 x 0xff in whole groups, then a stray byte
    for (bool wipe : {false, true}) {
        uint8_t out[32];
        // 0x11 is neither the decoded 0xff nor a wiped zero, so untouched bytes can be told from
        // both.
        memset(out, 0x11, sizeof out);
        uint32_t mode = kZBase64Strict | (wipe ? uint32_t(kZBase64WipeOnFailure) : 0u);
        EXPECT_EQ(ZBase64Decode(text, int64_t(strlen(text)), out, sizeof out, mode), -1);
        EXPECT_EQ(ztest::ToHex(out, 12), std::string(24, wipe ? '0' : 'f')) << wipe;
        EXPECT_EQ(out[12], 0x11); // nothing past them touched
    }
}

} // namespace
