/*
 * Supplies the RSA tests with keys, vector records and a lookup from hash names to functions.
 * PythonKeys returns n, e and d as big-endian bytes, and Load puts n with one exponent into a
 * ZRsaKey, so a key pair takes two calls. ReadCavp turns a vector file into maps of text fields,
 * whose hash name FindHash resolves. Problems are reported as GoogleTest failures, so the helpers
 * belong inside a running test.
 */
#include "ZRsaTestKeys.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rsatest {

std::vector<KeyBytes> PythonKeys(const std::vector<int>& bits, int seed) {
    // Each prime has its two top bits set, so it is at least 3/4 of its range and the product at
    // least 9/16. That is above one half, so n has exactly the requested number of bits.
    const char* script = R"(
import math, random, sys
rng = random.Random(int(sys.stdin.readline()))
SMALL = math.prod(p for p in range(3, 2000, 2) if all(p % q for q in range(3, int(p ** 0.5) + 1, 2)))
def probable_prime(n):
    if math.gcd(n, SMALL) != 1: return False
    d, s = n - 1, 0
    while d % 2 == 0: d, s = d // 2, s + 1
    for _ in range(16):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1): continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1: break
        else: return False
    return True
def prime(b):
    while True:
        c = rng.getrandbits(b) | (3 << (b - 2)) | 1
        if math.gcd(c - 1, 65537) == 1 and probable_prime(c): return c
def hexb(x, size): return x.to_bytes(size, 'big').hex()
for line in sys.stdin:
    bits = int(line)
    p = prime((bits + 1) // 2); q = prime(bits // 2)
    n = p * q; e = 65537
    d = pow(e, -1, math.lcm(p - 1, q - 1))
    size = (bits + 7) // 8
    print(hexb(n, size), hexb(e, 3), hexb(d, size))
)";
    std::ostringstream in;
    in << seed << '\n';
    for (int b : bits)
        in << b << '\n';
    int code = -1;
    std::istringstream out(ztest::RunPython(script, in.str(), &code));
    EXPECT_EQ(code, 0);
    std::vector<KeyBytes> keys;
    for (std::string n, e, d; out >> n >> e >> d;)
        keys.push_back({ztest::FromHex(n), ztest::FromHex(e), ztest::FromHex(d)});
    EXPECT_EQ(keys.size(), bits.size());
    return keys;
}

void Load(ZRsaKey* key, const Bytes& n, const Bytes& exponent) {
    ASSERT_TRUE(ZBigNum::SetBytes(&key->n, n.data(), int32_t(n.size())));
    ASSERT_TRUE(ZBigNum::SetBytes(&key->exponent, exponent.data(), int32_t(exponent.size())));
}

std::vector<std::map<std::string, std::string>> ReadCavp(const std::string& path,
                                                         const std::string& lastName) {
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::vector<std::map<std::string, std::string>> records;
    // Never cleared between records: a modulus given once for a group stays in every later record
    // until a new line replaces it.
    std::map<std::string, std::string> current;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find(" = ");
        if (line.empty() || line[0] == '#' || line[0] == '[' || eq == std::string::npos) continue;
        current[line.substr(0, eq)] = line.substr(eq + 3);
        if (line.substr(0, eq) == lastName) records.push_back(current);
    }
    return records;
}

const Hash* FindHash(const std::string& name) {
    static const Hash kHashes[] = {
        {"SHA256", 32, ZRsa::PssDigestSha256, ZRsa::SignPkcs1Sha256, ZRsa::VerifyPkcs1Sha256},
        {"SHA384", 48, ZRsa::PssDigestSha384, ZRsa::SignPkcs1Sha384, ZRsa::VerifyPkcs1Sha384},
        {"SHA512", 64, ZRsa::PssDigestSha512, ZRsa::SignPkcs1Sha512, ZRsa::VerifyPkcs1Sha512},
    };
    // Drops hyphens, so "SHA-256" and "SHA256" find the same entry. Other names give null, which
    // callers use to skip a record.
    std::string plain;
    for (char c : name)
        if (c != '-') plain += c;
    for (const Hash& h : kHashes)
        if (plain == h.name) return &h;
    return nullptr;
}

} // namespace rsatest
