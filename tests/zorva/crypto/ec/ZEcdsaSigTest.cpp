#include "ZEcdsaSig.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "EcTestHelpers.h"
#include "ZTestSupport.h"

namespace {

using ztest::FromHex;
using ztest::ToHex;

struct DecodeCase {
    const char* der;
    int width;
    const char* rs; // expected r || s, or nullptr for a refusal
};

// Strict DER: each refusal below is a form some encoder produces and a
// lenient decoder accepts.
const DecodeCase kDecodeCases[] = {
    {"3006020101020102", 1, "0102"},    // smallest accepted form
    {"300702020080020101", 1, "8001"},  // sign byte dropped
    {"30070201010201020f", 1, nullptr}, // trailing byte after s
    {"3006020101020102"
     "00",
     1, nullptr},                       // trailing byte after SEQUENCE
    {"30817f020101020102", 1, nullptr}, // long form for a short length
    {"300702020001020102", 1, nullptr}, // superfluous leading zero
    {"300702020080020102", 1, "8002"},
    {"3006020100020102", 1, nullptr},   // r = 0
    {"3006020101020100", 1, nullptr},   // s = 0
    {"3006020181020102", 1, nullptr},   // negative r
    {"3006020101020182", 1, nullptr},   // negative s
    {"3106020101020102", 1, nullptr},   // not a SEQUENCE
    {"3006030101020102", 1, nullptr},   // r not an INTEGER
    {"3007020101020102", 1, nullptr},   // SEQUENCE longer than input
    {"3005020101020102", 1, nullptr},   // SEQUENCE shorter than input
    {"30060201010201", 1, nullptr},     // truncated
    {"3008020101020300", 1, nullptr},   // s runs past the end
    {"300602020101020101", 1, nullptr}, // r too wide for width 1
    {"3006020101020102", 0, nullptr},   // bad width
    {"3006020101020102", 125, nullptr},
};

TEST(ZEcdsaSig, DecodeTable) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(std::string(c.der) + " width " + std::to_string(c.width));
        auto der = FromHex(c.der);
        std::vector<uint8_t> r(128, 0xAA), s(128, 0xAA);
        bool ok = ZEcdsaSig::FromDer(der.data(), (int32_t)der.size(), r.data(), s.data(), c.width);
        if (c.rs) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(ToHex(r.data(), c.width) + ToHex(s.data(), c.width), c.rs);
        } else {
            EXPECT_FALSE(ok);
            if (c.width >= 1 && c.width <= 124) {
                EXPECT_EQ(ToHex(r.data(), c.width), ectest::Zeros(c.width));
                EXPECT_EQ(ToHex(s.data(), c.width), ectest::Zeros(c.width));
            }
        }
    }
}

TEST(ZEcdsaSig, WidthAndNullArguments) {
    // A 1-byte value at width 48 is right-aligned.
    auto der = FromHex("3006020107020109");
    std::vector<uint8_t> r(48, 0xAA), s(48, 0xAA);
    ASSERT_TRUE(ZEcdsaSig::FromDer(der.data(), 8, r.data(), s.data(), 48));
    EXPECT_EQ(ToHex(r), ectest::Zeros(47) + "07");
    EXPECT_EQ(ToHex(s), ectest::Zeros(47) + "09");
    // A 49-byte r at width 48 is refused and both outputs zeroed.
    // 30 37 | 02 32 00 <49 bytes> | 02 01 01
    std::string big = "3037"
                      "023200"
                      "88" +
                      std::string(96, '1') + "020101";
    auto bigDer = FromHex(big);
    ASSERT_EQ(bigDer.size(), 0x37u + 2);
    std::fill(s.begin(), s.end(), 0xAA);
    EXPECT_FALSE(ZEcdsaSig::FromDer(bigDer.data(), (int32_t)bigDer.size(), r.data(), s.data(), 48));
    EXPECT_EQ(ToHex(s), ectest::Zeros(48));
    std::vector<uint8_t> r49(49), s49(49);
    EXPECT_TRUE(
        ZEcdsaSig::FromDer(bigDer.data(), (int32_t)bigDer.size(), r49.data(), s49.data(), 49));

    uint8_t out[64];
    memset(out, 0xAA, sizeof out);
    EXPECT_FALSE(ZEcdsaSig::FromDer256(nullptr, 8, out));
    EXPECT_EQ(ToHex(out, 64), ectest::Zeros(64));
    EXPECT_FALSE(ZEcdsaSig::FromDer256(der.data(), 8, nullptr));
    EXPECT_FALSE(ZEcdsaSig::FromDer(der.data(), -1, r.data(), s.data(), 48));
    EXPECT_FALSE(ZEcdsaSig::FromDer(der.data(), 8, r.data(), nullptr, 48));

    uint8_t enc[72];
    memset(enc, 0xAA, sizeof enc);
    EXPECT_EQ(ZEcdsaSig::ToDer256(nullptr, enc), 0);
    EXPECT_EQ(ToHex(enc, 72), ectest::Zeros(72));
    EXPECT_EQ(ZEcdsaSig::ToDer256(out, nullptr), 0);
    EXPECT_EQ(ZEcdsaSig::ToDer(out, out, 0, enc), 0);
    EXPECT_EQ(ZEcdsaSig::ToDer(out, out, 125, enc), 0);
    std::vector<uint8_t> zero(32, 0), one(32, 0);
    one[31] = 1;
    EXPECT_EQ(ZEcdsaSig::ToDer(zero.data(), one.data(), 32, enc), 0);
    EXPECT_EQ(ZEcdsaSig::ToDer(one.data(), zero.data(), 32, enc), 0);
}

TEST(ZEcdsaSig, EncodeLengthForms) {
    // High bit set: a 0x00 sign byte, 72 bytes with a short SEQUENCE length.
    std::vector<uint8_t> rs(64, 0);
    rs[0] = rs[32] = 0x80;
    uint8_t out[141];
    ASSERT_EQ(ZEcdsaSig::ToDer256(rs.data(), out), 72);
    EXPECT_EQ(ToHex(out, 5), "3046022100");
    EXPECT_EQ(out[3 + 0x21 + 1 - 0], 0x02);
    // Width 66 with two 67-byte INTEGERs needs the 0x81 form: 141 bytes.
    std::vector<uint8_t> r66(66, 0xFF);
    ASSERT_EQ(ZEcdsaSig::ToDer(r66.data(), r66.data(), 66, out), 141);
    EXPECT_EQ(ToHex(out, 6), "30818a024300");
}

// Encoder against python3 cryptography's encode_dss_signature, decoder by
// round trip, on random values of every width the system uses.
TEST(ZEcdsaSig, MatchesPythonEncoder) {
    std::mt19937 rng(7);
    std::string input;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> values;
    const int widths[] = {32, 48, 66};
    for (int i = 0; i < 90; ++i) {
        int w = widths[i % 3];
        std::vector<uint8_t> r(w), s(w);
        for (auto& b : r)
            b = (uint8_t)rng();
        for (auto& b : s)
            b = (uint8_t)rng();
        // Vary the significant length and the top bit.
        int lead = (int)(rng() % w);
        for (int j = 0; j < lead && i % 2; ++j)
            r[j] = 0;
        if (i % 5 == 0) s[0] |= 0x80;
        if (i % 7 == 0) s.back() |= 1;
        values.emplace_back(r, s);
        input += ToHex(r) + " " + ToHex(s) + "\n";
    }
    const char* script = R"(
import sys
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature
for line in sys.stdin:
    r, s = line.split()
    print(encode_dss_signature(int(r, 16), int(s, 16)).hex())
)";
    int rc = -1;
    std::istringstream lines(ztest::RunPython(script, input, &rc));
    ASSERT_EQ(rc, 0);
    for (const auto& [r, s] : values) {
        std::string expected;
        ASSERT_TRUE(lines >> expected);
        uint8_t der[141];
        int32_t n = ZEcdsaSig::ToDer(r.data(), s.data(), (int32_t)r.size(), der);
        EXPECT_EQ(ToHex(der, n), expected);
        std::vector<uint8_t> r2(r.size()), s2(s.size());
        ASSERT_TRUE(ZEcdsaSig::FromDer(der, n, r2.data(), s2.data(), (int32_t)r.size()));
        EXPECT_EQ(r2, r);
        EXPECT_EQ(s2, s);
    }
}

} // namespace
