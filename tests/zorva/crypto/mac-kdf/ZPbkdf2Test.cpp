/*
 * Checks PBKDF2 against the RFC 6070 vectors and Python's hashlib, then two rules of its
 * interface: a salt lying inside the output still gives the right key, and arguments out of range
 * are refused. Both reference tests repeat their cases for the CPU paths. The Python test builds
 * its inputs by formula, so the same bytes can be made once for the script and again for Derive.
 */
#include "ZPbkdf2.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a backslash followed by 0 into one zero byte, so the six characters sa\0lt become five
// bytes. The search starts over each time and ends because a replaced pair is no longer found.
Bytes Text(std::string s) {
    // The vector file writes NUL bytes as "\0".
    for (size_t at; (at = s.find("\\0")) != std::string::npos;)
        s.replace(at, 2, 1, '\0');
    return Bytes(s.begin(), s.end());
}

// RFC 6070 (PBKDF2-HMAC-SHA-1), on the SHA-extension and portable paths.
TEST(ZPbkdf2, MatchesRfc6070) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/KDF/rfc-6070-PBKDF2-SHA1.txt");
    ASSERT_EQ(records.size(), 6u);
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        for (const auto& r : records) {
            int32_t iterations = static_cast<int32_t>(r.Int("ITERATIONS"));
#if defined(__SANITIZE_ADDRESS__)
            if (iterations > 100000) continue; // 2^24 iterations: too slow instrumented
#endif
            if (iterations > 100000 && ZCpu::TestMask() != 0) continue; // once is enough
            Bytes p = Text(r.Get("PASSWORD")), s = Text(r.Get("SALT"));
            Bytes out(static_cast<size_t>(r.Int("LENGTH")));
            // The second argument is the digest length and has to agree with the hash type;
            // ArgumentRules shows 20 refused for SHA-256.
            ASSERT_TRUE(ZPbkdf2::Derive(ZHashType::Sha1, 20, p.data(),
                                        static_cast<int32_t>(p.size()), s.data(),
                                        static_cast<int32_t>(s.size()), iterations, out.data(),
                                        static_cast<int32_t>(out.size())));
            EXPECT_EQ(ztest::ToHex(out), r.Get("DERIVED_KEY")) << path << " " << r.Get("COUNT");
        }
    });
}

// Salts either side of the short-MAC limit, outputs either side of a block,
// against Python's hashlib.
TEST(ZPbkdf2, AgreesWithPython) {
    struct Case {
        ZHashType type;
        const char* name;
        int32_t hashLength, password, salt, iterations, out;
    };
    std::vector<Case> cases;
    // PBKDF2 appends a 4-byte block index to the salt. 51 + 4 = 55 bytes still fits one SHA-256
    // block with its padding, while 52 + 4 = 56 does not. An output of 33 needs one byte of a
    // second block, and 100 takes 4 bytes of a fourth.
    for (int salt : {0, 1, 51, 52, 200})
        for (int out : {1, 32, 33, 100})
            cases.push_back({ZHashType::Sha256, "sha256", 32, 9, salt, 3, out});
    cases.push_back(
        {ZHashType::Sha256, "sha256", 32, 100, 16, 1000, 64}); // long password is hashed
    cases.push_back({ZHashType::Sha256, "sha256", 32, 0, 16, 2, 32});
    cases.push_back({ZHashType::Md5, "md5", 16, 8, 8, 50, 40});
    cases.push_back({ZHashType::Sha224, "sha224", 28, 8, 60, 50, 57});
    cases.push_back({ZHashType::Sha1, "sha1", 20, 70, 8, 50, 41});
    std::string input;
    auto bytes = [](int n, int salt) {
        Bytes b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + salt);
        return b;
    };
    // The dash after each hex string keeps an empty one from vanishing in split(); the script cuts
    // it off with [:-1].
    for (const Case& c : cases)
        input += std::string(c.name) + " " + ztest::ToHex(bytes(c.password, 1)) + "- " +
                 ztest::ToHex(bytes(c.salt, 2)) + "- " + std::to_string(c.iterations) + " " +
                 std::to_string(c.out) + "\n";
    int rc = -1;
    std::string out = ztest::RunPython(
        "import sys, hashlib\n"
        "for line in sys.stdin:\n"
        "    n, p, s, c, l = line.split()\n"
        "    print(hashlib.pbkdf2_hmac(n, bytes.fromhex(p[:-1]), bytes.fromhex(s[:-1]), int(c), "
        "int(l)).hex())\n",
        input, &rc);
    ASSERT_EQ(rc, 0);
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        std::istringstream lines(out);
        for (const Case& c : cases) {
            std::string want;
            ASSERT_TRUE(static_cast<bool>(std::getline(lines, want)));
            Bytes p = bytes(c.password, 1), s = bytes(c.salt, 2), got(static_cast<size_t>(c.out));
            ASSERT_TRUE(ZPbkdf2::Derive(c.type, c.hashLength, p.data(), c.password, s.data(),
                                        c.salt, c.iterations, got.data(), c.out));
            EXPECT_EQ(ztest::ToHex(got), want) << path << " " << c.name << " salt " << c.salt;
        }
    });
}

TEST(ZPbkdf2, SaltInsideOutputGivesTheSameKey) {
    const char* password = "pencil";
    Bytes salt(40);
    for (size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<uint8_t>(i + 7);
    Bytes want(100);
    ASSERT_TRUE(ZPbkdf2::Sha256(password, 6, salt.data(), 40, 5, want.data(), 100));
    // The salt goes into the first MAC of each output block, so its bytes must survive the writes.
    // At offset 0 the first 32-byte block would cover most of it, at 30 its first two bytes, and
    // at 60 the second block reaches its first four.
    for (size_t offset : {0, 30, 60}) {
        Bytes buf(100);
        memcpy(buf.data() + offset, salt.data(), salt.size());
        ASSERT_TRUE(ZPbkdf2::Sha256(password, 6, buf.data() + offset, 40, 5, buf.data(), 100));
        EXPECT_EQ(ztest::ToHex(buf), ztest::ToHex(want)) << offset;
    }
}

TEST(ZPbkdf2, ArgumentRules) {
    uint8_t out[40];
    struct Case {
        int32_t iterations, passwordLength, saltLength, hashLength;
    } zeroFilled[] = {{0, 3, 3, 32},  {(1 << 24) + 1, 3, 3, 32}, {1, -1, 3, 32},
                      {1, 3, -1, 32}, {1, 3, (1 << 24) + 1, 32}, {1, 3, 3, 20}};
    // Each row breaks one rule: iterations below 1 or above 2^24, a negative length, a salt above
    // 2^24 bytes, or a digest length that is not SHA-256's.
    for (const Case& c : zeroFilled) {
        memset(out, 0x55, sizeof out);
        EXPECT_FALSE(ZPbkdf2::Derive(ZHashType::Sha256, c.hashLength, "abc", c.passwordLength,
                                     "xyz", c.saltLength, c.iterations, out, 40));
        EXPECT_EQ(ztest::ToHex(out, 40), std::string(80, '0')) << c.iterations;
    }
    memset(out, 0x55, sizeof out);
    EXPECT_FALSE(ZPbkdf2::Sha256("abc", 3, "xyz", 3, 1, out, 0));
    // This length goes far past the 40 bytes of out, so the refusal must come without filling that
    // many zeros.
    EXPECT_FALSE(ZPbkdf2::Sha256("abc", 3, "xyz", 3, 1, out, (1 << 24) + 1));
    EXPECT_FALSE(ZPbkdf2::Derive(ZHashType::Sha384, 48, "abc", 3, "xyz", 3, 1, out, 40));
    EXPECT_EQ(ztest::ToHex(out, 40), std::string(80, '0'));
}

} // namespace
