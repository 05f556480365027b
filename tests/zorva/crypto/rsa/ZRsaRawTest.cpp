/*
 * Checks the raw RSA operations, public and private, against Python's pow and against a table of
 * edge cases. Cases are collected first, sent to one Python process as lines of hex, and then
 * compared by index with what Apply returns, so both sides must keep the same order. Results are
 * compared as hex of the full modulus width, which makes missing leading zeros count as a
 * mismatch.
 */
#include "ZRsaRaw.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(std::mt19937_64& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// An odd modulus of exactly `bits` bits.
Bytes Modulus(std::mt19937_64& rng, int bits) {
    Bytes n = Random(rng, size_t(bits + 7) / 8);
    // For 521 bits there are 66 bytes and the top one holds a single bit: the mask is 0x01 and the
    // bit set is 0x01. For 1000 bits the remainder is 0, so all 8 bits of the top byte are used.
    const int topBits = bits % 8 ? bits % 8 : 8;
    n[0] &= uint8_t((1u << topBits) - 1);
    n[0] |= uint8_t(1u << (topBits - 1));
    n.back() |= 1;
    return n;
}

struct RawCase {
    Bytes base, exponent, modulus;
    bool isPrivate;
};

// python3's pow is the reference: one run answers every case.
std::vector<std::string> PythonPow(const std::vector<RawCase>& cases) {
    std::ostringstream in;
    for (const RawCase& c : cases)
        in << ztest::ToHex(c.base) << ' ' << ztest::ToHex(c.exponent) << ' '
           << ztest::ToHex(c.modulus) << '\n';
    // The result is padded to the byte length of the modulus as written, so a modulus of 00000b
    // gives a three-byte answer.
    const char* script = R"(
import sys
for line in sys.stdin:
    b, e, n = line.split()
    size = len(n) // 2
    r = pow(int(b or '0', 16), int(e or '0', 16), int(n, 16))
    print(r.to_bytes(size, 'big').hex())
)";
    int code = -1;
    std::istringstream out(ztest::RunPython(script, in.str(), &code));
    EXPECT_EQ(code, 0);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

std::string Apply(const RawCase& c) {
    // Filled with 0xee so that bytes the operation leaves unwritten show up in the comparison.
    Bytes out(c.modulus.size(), 0xee);
    auto op = c.isPrivate ? ZRsa::PrivateOp : ZRsa::PublicOp;
    const bool ok =
        op(c.base.data(), int32_t(c.base.size()), c.exponent.data(), int32_t(c.exponent.size()),
           c.modulus.data(), int32_t(c.modulus.size()), out.data());
    // The word can never equal a hex result, so a refusal fails any row that expects a number.
    return ok ? ztest::ToHex(out) : "refused";
}

TEST(ZRsaRaw, MatchesPythonPowFrom512To4104Bits) {
    std::mt19937_64 rng(2113);
    std::vector<RawCase> cases;
    // 4104 bits is the first size past the stack scratch; 521 and 1000 leave
    // the top limb partly empty.
    for (int bits : {512, 521, 1000, 1024, 1536, 2048, 3072, 4096, 4104}) {
        const Bytes n = Modulus(rng, bits);
        const size_t k = n.size();
        // Covers short and full-length exponents, the same value with and without leading zero
        // bytes, one with a long run of zero bits, and 1.
        const Bytes exps[] = {{0x01, 0x00, 0x01},
                              {0x03},
                              {0x00, 0x00, 0x01, 0x00, 0x01},
                              Random(rng, k),
                              Random(rng, 5),
                              {0x80, 0x00, 0x00, 0x01},
                              {0x01}};
        for (const Bytes& e : exps) {
            for (bool priv : {false, true}) {
                cases.push_back({Random(rng, k), e, n, priv});
            }
        }
        // Bases longer than n, a base of n itself and a zero base.
        cases.push_back({Random(rng, k + 13), Random(rng, k), n, true});
        cases.push_back({Random(rng, 2 * k + 1), {0x01, 0x00, 0x01}, n, false});
        // A base equal to n must reduce to zero.
        cases.push_back({n, Random(rng, 8), n, true});
        cases.push_back({Bytes(k, 0), Random(rng, 8), n, false});
    }
    // Tiny moduli, and one given with leading zero bytes.
    cases.push_back({{0x05}, {0x02}, {0x03}, true});
    // The exponent 0x0500 is 1280. Powers of 7 modulo 11 repeat every 10 steps, so the result is
    // 1, written as 000001.
    cases.push_back({{0x07}, {0x05, 0x00}, {0x00, 0x00, 0x0b}, false});
    cases.push_back({{0x07}, {0x05, 0x00}, {0x00, 0x00, 0x0b}, true});
    const std::vector<std::string> expected = PythonPow(cases);
    // Must stop the test here, since the loop indexes expected by case number.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Apply(cases[i]), expected[i])
            << "case " << i << " modulus bytes " << cases[i].modulus.size();
}

TEST(ZRsaRaw, SmallResultsAndRefusals) {
    // The leading zero byte makes the output two bytes wide although the value 0xc5 fits in one.
    const Bytes n = {0x00, 0xc5};
    const Bytes b = {0x42};
    struct Row {
        Bytes exponent, modulus;
        std::string privateOut, publicOut;
    };
    const Row rows[] = {
        {{}, n, "0001", "0001"},                      // empty exponent gives 1
        {{0x00, 0x00}, n, "0001", "0001"},            // zero exponent gives 1
        {{0x07}, {0x00, 0x01}, "0000", "0000"},       // modulus 1 gives 0
        {{0x07}, {0x00, 0xc4}, "refused", "refused"}, // even modulus
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Apply({b, r.exponent, r.modulus, true}), r.privateOut);
        EXPECT_EQ(Apply({b, r.exponent, r.modulus, false}), r.publicOut);
    }
    uint8_t out[2];
    // Null is refused when its length is positive but accepted with length 0, where it stands for
    // an empty number. A missing modulus or output buffer is refused.
    for (auto op : {ZRsa::PrivateOp, ZRsa::PublicOp}) {
        EXPECT_FALSE(op(b.data(), 1, b.data(), 1, nullptr, 2, out));
        EXPECT_FALSE(op(b.data(), 1, b.data(), 1, n.data(), 2, nullptr));
        EXPECT_FALSE(op(b.data(), 1, b.data(), 1, n.data(), 0, out));
        EXPECT_FALSE(op(nullptr, 1, b.data(), 1, n.data(), 2, out));
        EXPECT_FALSE(op(b.data(), 1, nullptr, 1, n.data(), 2, out));
        EXPECT_FALSE(op(b.data(), -1, b.data(), 1, n.data(), 2, out));
        EXPECT_TRUE(op(nullptr, 0, nullptr, 0, n.data(), 2, out)); // 0^0 is 1
    }
}

} // namespace
