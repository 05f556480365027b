// IPv4 and IPv6 literals, checked against python3's ipaddress.
#include "ZIp.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ZIp, ParsesDottedQuads) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"1.2.3.4", true, 0x04030201},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"010.0.0.1", true, 0x0100000A}, // leading zeros are decimal
        {"000.000.000.001", true, 0x01000000},
        {"1.2.3", false, 0},
        {"1.2.3.256", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4a", false, 0},
        {"1..3.4", false, 0},
        {"0001.2.3.4", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4.", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZIp::IsV4Literal(c.text), c.ok) << c.text;
        EXPECT_EQ(ZIp::ParseV4(c.text), c.value) << c.text;
    }
    EXPECT_FALSE(ZIp::IsV4Literal(nullptr));
}

std::string Hex(const ZBytes& b) {
    return ztest::ToHex(b.Data(), size_t(b.Size()));
}

TEST(ZIp, ParsesV6Forms) {
    // A zone such as "%eth0" adds nothing to the 16 bytes but must not be empty. A dotted tail
    // counts as two groups, so six groups may precede it. "1::2:3" has three groups written, and
    // "::" stands for the five zero ones between.
    struct Case {
        const char* text;
        const char* hex; // empty when refused
    } cases[] = {
        {"::1", "00000000000000000000000000000001"},
        {"::", "00000000000000000000000000000000"},
        {"fe80::1%eth0", "fe800000000000000000000000000001"},
        {"::ffff:192.0.2.1", "00000000000000000000ffffc0000201"},
        {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
        {"ABCD:ef01::", "abcdef01000000000000000000000000"},
        {"1:2:3:4:5:6:1.2.3.4", "00010002000300040005000601020304"},
        {"1::2:3", "00010000000000000000000000020003"},
        {"1::2::3", ""},
        {"1:2:3:4:5:6:7:8:9", ""},
        {"12345::", ""},
        {"1:2:3:4:5:6:7:", ""},
        {"1:", ""},
        {":1::", ""},
        {"::1%", ""},
        {"1:2:3:4:5:6:7:8::", ""}, // "::" needs fewer than 8 groups
        {"1:2:3:4:5:6:7::8", ""},
        {"::1.2.3", ""},
        {"::1.2.3.4:5", ""},
        {"g::", ""},
        {"", ""},
        {"[::1]", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(ZIp::ParseV6(c.text)), c.hex) << c.text;
        // Validity is read from the expected text, not the bytes: "::" is all zero bytes yet
        // expects 32 digits, so it counts as a literal.
        EXPECT_EQ(ZIp::IsV6Literal(c.text), c.hex[0] != 0) << c.text;
    }
}

// Random texts from the pieces of the grammar, against ipaddress. Python
// refuses leading zeros in a dotted-quad tail, where ours reads decimals,
// so tails here have none; it also refuses a "%" inside the zone, which ours
// ignores whole, so such texts are left out.
TEST(ZIp, V6AgreesWithPythonIpaddress) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(4291);
    const char* pieces[] = {"0", "1", "ffff", "ABCD", "12345", ":", "::", "1.2.3.4", "%z", "g"};
    std::vector<std::string> texts;
    std::string input;
    for (int i = 0; i < 3000; i++) {
        std::string t;
        int n = 1 + int(rng() % 14);
        for (int k = 0; k < n; k++) {
            int p = int(rng() % 10);
            // The first five pieces are groups. One draw in three of them is swapped for ":",
            // which puts separators in odd places.
            t += pieces[p < 5 && rng() % 3 ? p : (p < 5 ? 5 : p)];
            // p keeps its drawn value after a swap, so a swapped ":" can gain a second one and
            // become "::". A group that was kept, such as "ffff", usually becomes "ffff:".
            if (p < 5 && rng() % 4) t += ":";
        }
        // Text with no "%" gives npos from both searches and is kept. Skipping happens before
        // either list grows, so texts and input stay in step.
        if (t.find('%') != t.rfind('%')) continue;
        texts.push_back(t);
        input += t + "\n";
    }
    int code = 0;
    // Python prints one line for each text, "-" when it refuses, so that the answers can be
    // matched to texts by position. The [:-1] drops the empty piece after the last newline.
    std::string out = ztest::RunPython(R"(
import sys, ipaddress
for t in sys.stdin.read().split('\n')[:-1]:
    try:
        print(ipaddress.IPv6Address(t).packed.hex())
    except ValueError:
        print('-')
)",
                                       input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    int valid = 0;
    for (const std::string& t : texts) {
        std::string expected;
        std::getline(lines, expected);
        if (expected == "-") expected = "";
        valid += !expected.empty();
        EXPECT_EQ(Hex(ZIp::ParseV6(t.c_str())), expected) << t;
    }
    EXPECT_GT(valid, 50); // the generator reaches the accepting forms too
}

TEST(ZIp, V4AgreesWithPythonWithoutLeadingZeros) {
    std::mt19937 rng(791);
    std::vector<std::string> texts;
    std::string input;
    for (int i = 0; i < 2000; i++) {
        std::string t;
        // Three to five parts, numbers up to 299, an occasional ".." and a trailing "x" mix
        // refused texts with valid ones. to_string writes no leading zeros, which the two parsers
        // may treat differently.
        int parts = 3 + int(rng() % 3);
        for (int k = 0; k < parts; k++) {
            if (k) t += rng() % 20 ? "." : "..";
            t += std::to_string(rng() % 300);
        }
        if (rng() % 10 == 0) t += "x";
        texts.push_back(t);
        input += t + "\n";
    }
    int code = 0;
    // Reading the packed bytes as little-endian puts the first octet lowest, as ParseV4 does, and
    // 0 stands for refusal on both sides.
    std::string out = ztest::RunPython(R"(
import sys, ipaddress
for t in sys.stdin.read().split('\n')[:-1]:
    try:
        print(int.from_bytes(ipaddress.IPv4Address(t).packed, 'little'))
    except ValueError:
        print(0)
)",
                                       input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const std::string& t : texts) {
        std::string expected;
        std::getline(lines, expected);
        // stoul throws on an empty line, so Python must answer every text with a number. The
        // largest, 4294967295, still fits in uint32_t.
        EXPECT_EQ(ZIp::ParseV4(t.c_str()), uint32_t(std::stoul(expected))) << t;
    }
}

} // namespace
