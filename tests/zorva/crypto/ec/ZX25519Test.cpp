/*
 * Checks X25519 scalar multiplication, public key derivation and the shared-secret call against
 * RFC 7748, Wycheproof and Python's cryptography package. Known answers mostly go through Mult,
 * which wraps the raw ScalarMult, while SharedSecret is tested for its extra rule: an all-zero
 * result is reported as failure. The edge tests fill output buffers with 0xAA first, so that zeros
 * found afterwards must have been written by the call. Values are 32-byte little-endian strings,
 * compared as hex.
 */
#include "ZX25519.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "ZTestJson.h"
#include "ZTestSupport.h"

namespace {

using ztest::FromHex;
using ztest::ToHex;

std::vector<uint8_t> Mult(const std::vector<uint8_t>& k, const std::vector<uint8_t>& u) {
    // The 0xAA fill makes bytes that ScalarMult leaves unwritten show up as a mismatch.
    std::vector<uint8_t> out(32, 0xAA);
    ZX25519::ScalarMult(k.data(), u.data(), out.data());
    return out;
}

// RFC 7748 section 5.2 single-shot cases, read from the vectors package.
TEST(ZX25519, Rfc7748Vectors) {
    std::ifstream in(ztest::CryptoVectorsDir() + "/asymmetric/X25519/rfc7748.txt");
    ASSERT_TRUE(in.good());
    std::map<std::string, std::string> rec;
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find(" = ");
        if (eq != std::string::npos) rec[line.substr(0, eq)] = line.substr(eq + 3);
        // OUTPUT_U closes a record, so both inputs must have been read before it. Clearing the map
        // keeps old inputs out of the next case.
        if (rec.count("OUTPUT_U")) {
            EXPECT_EQ(ToHex(Mult(FromHex(rec["INPUT_SCALAR"]), FromHex(rec["INPUT_U"]))),
                      rec["OUTPUT_U"]);
            rec.clear();
            ++cases;
        }
    }
    // Without the count, a file in which no record was recognised would pass.
    EXPECT_EQ(cases, 3);
}

// RFC 7748 section 5.2 iterated case: k, u = X25519(k, u), k.
TEST(ZX25519, Rfc7748Iterated) {
    std::vector<uint8_t> k(32, 0), u(32, 0);
    k[0] = u[0] = 9;
    for (int i = 1; i <= 1000; ++i) {
        std::vector<uint8_t> next = Mult(k, u);
        // u must take the old k before k is overwritten; in the other order both inputs of the
        // next round would be the new result.
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(ToHex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(ToHex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// RFC 7748 section 6.1 Diffie-Hellman example; private values unclamped.
TEST(ZX25519, Rfc7748DiffieHellman) {
    auto a = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    auto b = FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    uint8_t pa[32], pb[32], s1[32], s2[32];
    ZX25519::PublicKey(a.data(), pa);
    ZX25519::PublicKey(b.data(), pb);
    EXPECT_EQ(ToHex(pa, 32), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(ToHex(pb, 32), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    // Each side joins its own private value with the other's public one, so both calls must reach
    // the same secret.
    ASSERT_TRUE(ZX25519::SharedSecret(a.data(), pb, s1));
    ASSERT_TRUE(ZX25519::SharedSecret(b.data(), pa, s2));
    EXPECT_EQ(ToHex(s1, 32), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(ToHex(s2, 32), ToHex(s1, 32));
}

// Every Wycheproof case: "acceptable" ones are small-order or non-canonical
// public values, which compute the listed result; an all-zero result must
// be refused by SharedSecret.
TEST(ZX25519, Wycheproof) {
    auto doc = ztest::LoadJson(ztest::TestDataPath("wycheproof/x25519_test.json"));
    ASSERT_FALSE(doc.is_null());
    int n = 0;
    for (const auto& group : doc["testGroups"]) {
        for (const auto& t : group["tests"]) {
            auto priv = FromHex(t["private"]), pub = FromHex(t["public"]);
            std::string shared = t["shared"];
            SCOPED_TRACE(t["tcId"].get<int>());
            EXPECT_EQ(ToHex(Mult(priv, pub)), shared);
            uint8_t out[32];
            bool ok = ZX25519::SharedSecret(priv.data(), pub.data(), out);
            // 32 zero bytes in hex. SharedSecret returns false for this result, yet out is still
            // compared below, so the refused call has to write the zeros as well.
            bool zero = shared == std::string(64, '0');
            EXPECT_EQ(ok, !zero);
            EXPECT_EQ(ToHex(out, 32), shared);
            ++n;
        }
    }
    EXPECT_GT(n, 500);
}

// Covers non-canonical encodings, small-order peers and null pointers. Since p = 2^255 - 19 begins
// with byte 0xed in little-endian order, p + 9 begins with 0xf6 and its other bytes equal those of
// p.
TEST(ZX25519, InputEdges) {
    auto k = FromHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    std::vector<uint8_t> nine(32, 0);
    nine[0] = 9;
    // p + 9 and 9 with bit 255 set read as 9.
    auto pPlus9 = FromHex("f6ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    auto nineHigh = nine;
    nineHigh[31] |= 0x80;
    EXPECT_EQ(ToHex(Mult(k, pPlus9)), ToHex(Mult(k, nine)));
    EXPECT_EQ(ToHex(Mult(k, nineHigh)), ToHex(Mult(k, nine)));
    // The caller's private value is not clamped in place.
    auto copy = k;
    Mult(k, nine);
    EXPECT_EQ(k, copy);

    // Small-order peers: zero result, refused.
    for (int small : {0, 1}) {
        std::vector<uint8_t> u(32, 0);
        u[0] = (uint8_t)small;
        uint8_t out[32];
        memset(out, 0xAA, 32);
        EXPECT_FALSE(ZX25519::SharedSecret(k.data(), u.data(), out));
        EXPECT_TRUE(std::all_of(out, out + 32, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(ToHex(Mult(k, u)), std::string(64, '0'));
    }
    // Null arguments.
    uint8_t out[32];
    memset(out, 0xAA, 32);
    EXPECT_FALSE(ZX25519::SharedSecret(nullptr, nine.data(), out));
    EXPECT_EQ(ToHex(out, 32), std::string(64, '0'));
    // With no output buffer the call can only report failure.
    EXPECT_FALSE(ZX25519::SharedSecret(k.data(), nine.data(), nullptr));
    memset(out, 0xAA, 32);
    ZX25519::PublicKey(nullptr, out);
    EXPECT_EQ(ToHex(out, 32), std::string(64, '0'));
    // There is no result to check; the call just has to return without writing through the null
    // pointer.
    ZX25519::PublicKey(k.data(), nullptr);
}

// Differential against python3 cryptography on random private values.
TEST(ZX25519, MatchesPythonCryptography) {
    // Each line holds a's private value, b's public value and the secret Python derived from them,
    // so only a's side is recomputed here.
    const char* script = R"(
import os
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives import serialization as s
for _ in range(40):
    a, b = X25519PrivateKey.generate(), X25519PrivateKey.generate()
    raw = lambda k: k.private_bytes(s.Encoding.Raw, s.PrivateFormat.Raw, s.NoEncryption()).hex()
    pub = b.public_key().public_bytes(s.Encoding.Raw, s.PublicFormat.Raw).hex()
    print(raw(a), pub, a.exchange(b.public_key()).hex())
)";
    int rc = -1;
    std::string out = ztest::RunPython(script, "", &rc);
    ASSERT_EQ(rc, 0);
    std::istringstream lines(out);
    std::string a, pub, shared;
    int n = 0;
    while (lines >> a >> pub >> shared) {
        uint8_t got[32];
        // The FromHex temporaries live until the end of the full expression, so their data()
        // pointers stay valid during the call.
        ASSERT_TRUE(ZX25519::SharedSecret(FromHex(a).data(), FromHex(pub).data(), got));
        EXPECT_EQ(ToHex(got, 32), shared);
        ++n;
    }
    // The loop ends at the first incomplete triple, so the count catches output that was cut
    // short.
    EXPECT_EQ(n, 40);
}

} // namespace
