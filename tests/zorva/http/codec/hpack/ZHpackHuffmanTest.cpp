// Huffman decoding: every symbol, the padding rules and python3-hpack's
// encodings of random texts.
#include "HpackTestUtil.h"

#include "ZHpackHuffman.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

using namespace hpacktest;

bool HuffmanDecode(const std::vector<uint8_t>& in, std::string* out) {
    // The shortest code has 5 bits, so n octets hold at most 1.6 n symbols. Twice the input is
    // therefore enough, and the 32 extra keep the buffer from being empty for empty input.
    std::vector<uint8_t> buffer(2 * in.size() + 32);
    uint32_t n = 0;
    if (!ZHpackHuffmanDecode(in.data(), uint32_t(in.size()), buffer.data(), uint32_t(buffer.size()),
                             &n))
        return false;
    out->assign(buffer.begin(), buffer.begin() + n);
    return true;
}

TEST(ZHpackHuffman, EverySymbolRoundTrips) {
    std::string all;
    for (int c = 0; c < 256; c++) {
        std::string one(1, char(c));
        std::string back;
        ASSERT_TRUE(HuffmanDecode(HuffmanEncode(one), &back)) << c;
        EXPECT_EQ(back, one);
        // Pairs each symbol with its mirror 255 - c, so codes of different lengths follow each
        // other and start at varying bit offsets, which single symbols cannot test.
        all += one;
        all += char(255 - c);
    }
    std::string back;
    ASSERT_TRUE(HuffmanDecode(HuffmanEncode(all), &back));
    EXPECT_EQ(back, all);
}

TEST(ZHpackHuffman, PaddingRules) {
    std::string out;
    // "&" has an 8-bit code: an extra all-ones octet is 8 bits of padding.
    ASSERT_EQ(kZHpackHuffmanCode['&'].bits, 8u);
    std::vector<uint8_t> amp = HuffmanEncode("&");
    EXPECT_TRUE(HuffmanDecode(amp, &out));
    amp.push_back(0xFF);
    EXPECT_FALSE(HuffmanDecode(amp, &out));
    // "0" is 5 bits: 3 bits of ones pass, anything else in them fails.
    for (uint8_t pad = 0; pad < 8; pad++)
        EXPECT_EQ(HuffmanDecode({uint8_t(0x00 | pad)}, &out), pad == 7) << int(pad);
    // Five 5-bit codes leave 7 bits of padding.
    EXPECT_TRUE(HuffmanDecode(HuffmanEncode("aaaaa"), &out));
    EXPECT_EQ(out, "aaaaa");
    // EOS (30 ones) in the middle or at the end.
    EXPECT_FALSE(HuffmanDecode({0xFF, 0xFF, 0xFF, 0xFF}, &out));
    // "ab" takes 5 + 6 bits and ends in 5 ones of padding; with the 32 ones added below there are
    // 37 in a row, enough to contain the 30-bit EOS.
    std::vector<uint8_t> withEos = HuffmanEncode("ab");
    withEos.insert(withEos.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(HuffmanDecode(withEos, &out));
    EXPECT_TRUE(HuffmanDecode({}, &out));
    EXPECT_EQ(out, "");
}

TEST(ZHpackHuffman, OutputCapacityIsEnforced) {
    // 40 bits make exactly 5 octets without padding, so the output capacity alone decides between
    // the two calls below.
    std::vector<uint8_t> in = HuffmanEncode("00000000"); // 8 x 5 bits
    uint8_t out[8];
    uint32_t n = 0;
    EXPECT_TRUE(ZHpackHuffmanDecode(in.data(), uint32_t(in.size()), out, 8, &n));
    EXPECT_EQ(n, 8u);
    // The eighth symbol has no room, and the call must fail instead of returning the first seven.
    EXPECT_FALSE(ZHpackHuffmanDecode(in.data(), uint32_t(in.size()), out, 7, &n));
}

TEST(ZHpackHuffman, DecodesPythonHpackEncodings) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(7541);
    std::vector<std::string> texts;
    std::string input;
    for (int i = 0; i < 500; i++) {
        // Lengths run from 0 to 59. About three quarters of the characters are printable ASCII (32
        // to 126), the rest any octet, which brings in the long codes.
        std::string t(rng() % 60, 'a');
        for (char& c : t)
            c = char(rng() % 4 ? 32 + rng() % 95 : rng() % 256);
        texts.push_back(t);
        // Hex keeps newlines and NUL octets in a text from breaking the one-text-per-line format.
        // An empty text is an empty line; the script drops only the piece after the last newline,
        // so the lines stay aligned with `texts`.
        input += ztest::ToHex(reinterpret_cast<const uint8_t*>(t.data()), t.size()) + "\n";
    }
    int code = 0;
    std::string out = ztest::RunPython(R"(
import sys
from hpack.huffman import HuffmanEncoder
from hpack.huffman_constants import REQUEST_CODES, REQUEST_CODES_LENGTH
enc = HuffmanEncoder(REQUEST_CODES, REQUEST_CODES_LENGTH)
for l in sys.stdin.read().split('\n')[:-1]:
    print(enc.encode(bytes.fromhex(l)).hex())
)",
                                       input, &code);
    // Stops here if the script failed, for instance because the hpack module is not installed.
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const std::string& t : texts) {
        std::string hex, back;
        std::getline(lines, hex);
        ASSERT_TRUE(HuffmanDecode(ztest::FromHex(hex), &back)) << hex;
        EXPECT_EQ(back, t);
        // Checks the tests' own encoder against an independent one, which the round trips above
        // cannot do.
        EXPECT_EQ(ztest::ToHex(HuffmanEncode(t)), hex);
    }
}

} // namespace
