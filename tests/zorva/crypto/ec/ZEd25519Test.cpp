/*
 * Checks Ed25519 signing, verification and public key derivation against a vector file, RFC 8032
 * cases, Wycheproof and python3 cryptography. Two helpers carry most of the calls and pass a mode
 * flag: -1 for pure Ed25519, 0 for the context variant and 1 for the prehashed one. A key pair is
 * the 32-byte seed followed by its 32-byte public key, and signing depends on the two halves
 * matching. The remaining tests cover inputs that must be refused and the clearing of the
 * signature buffer when signing fails.
 */
#include "ZEd25519.h"

#include <gtest/gtest.h>

#include <sstream>

#include "EcTestHelpers.h"
#include "ZSha512.h"
#include "ZTestJson.h"
#include "ZTestSupport.h"

namespace {

using ztest::FromHex;
using ztest::ToHex;

// Returns the 64 raw signature bytes, not hex. A failed signing is recorded without stopping the
// test, so the caller still gets a buffer to compare.
std::vector<uint8_t> SignHex(const std::vector<uint8_t>& keyPair, const std::vector<uint8_t>& msg,
                             int32_t flag = -1, const std::vector<uint8_t>& ctx = {}) {
    std::vector<uint8_t> sig(64, 0xAA);
    EXPECT_TRUE(ZEd25519::SignCtx(keyPair.data(), msg.data(), (int32_t)msg.size(), flag, ctx.data(),
                                  (int32_t)ctx.size(), sig.data()));
    return sig;
}

// Lengths are passed for msg and ctx but not for pub and sig, so callers must supply at least 32
// and 64 bytes.
bool VerifyWith(const std::vector<uint8_t>& pub, const std::vector<uint8_t>& msg,
                const std::vector<uint8_t>& sig, int32_t flag = -1,
                const std::vector<uint8_t>& ctx = {}) {
    return ZEd25519::VerifyCtx(pub.data(), msg.data(), (int32_t)msg.size(), flag, ctx.data(),
                               (int32_t)ctx.size(), sig.data());
}

// sign.input: seed||pk : pk : msg : sig||msg, 1024 lines.
TEST(ZEd25519, SignInputVectors) {
    std::string text;
    ASSERT_TRUE(
        ztest::ReadFile(ztest::CryptoVectorsDir() + "/asymmetric/Ed25519/sign.input", &text));
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        std::vector<std::string> f;
        std::istringstream parts(line);
        // An empty message still produces an empty field between its colons, so the field indexes
        // stay fixed.
        for (std::string p; std::getline(parts, p, ':');)
            f.push_back(p);
        ASSERT_GE(f.size(), 4u);
        auto keyPair = FromHex(f[0]), pub = FromHex(f[1]), msg = FromHex(f[2]);
        // The field is signature and message joined. Its first 128 hex digits are the 64 signature
        // bytes.
        auto sig = FromHex(f[3].substr(0, 128));
        uint8_t derived[32];
        // Only the seed half of the key pair is an input here, and the result must equal the
        // public key field.
        ZEd25519::PublicKeyFromSeed(keyPair.data(), derived);
        ASSERT_EQ(ToHex(derived, 32), f[1]);
        ASSERT_EQ(ToHex(SignHex(keyPair, msg)), ToHex(sig)) << "line " << n;
        ASSERT_TRUE(VerifyWith(pub, msg, sig)) << "line " << n;
        // An empty message has no byte to flip, so the negative check is skipped for it.
        if (!msg.empty()) {
            msg[0] ^= 1;
            EXPECT_FALSE(VerifyWith(pub, msg, sig));
        }
    }
    // Catches a truncated vector file, which would otherwise pass with fewer lines.
    EXPECT_EQ(n, 1024);
}

struct RfcCase {
    const char* seed;
    const char* pub;
    const char* msg;
    // With flag 1, msg holds the original message and the test hashes it before signing.
    int32_t flag;
    const char* ctx;
    const char* sig;
};

// RFC 8032 section 7.2 (Ed25519ctx) and 7.3 (Ed25519ph, message prehashed).
const RfcCase kRfcCases[] = {
    {"0305334e381af78f141cb666f6199f57bc3495335a256a95bd2a55bf546663f6",
     "dfc9425e4f968f7f0c29f0259cf5f9aed6851c2bb4ad8bfb860cfee0ab248292",
     "f726936d19c800494e3fdaff20b276a8", 0, "666f6f",
     "55a4cc2f70a54e04288c5f4cd1e45a7bb520b36292911876cada7323198dd87a"
     "8b36950b95130022907a7fb7c4e9b2d5f6cca685a587b4b21f4b888e4e7edb0d"},
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf", "616263", 1, "",
     "98a70222f0b8121aa9d30f813d683f809e462b469c7ff87639499bb94e6dae41"
     "31f85042463c2a355a2003d062adf5aaa10b8c61e636062aaad11c2a26083406"},
};

TEST(ZEd25519, Rfc8032ContextAndPrehash) {
    for (const RfcCase& c : kRfcCases) {
        SCOPED_TRACE(c.pub);
        auto keyPair = FromHex(std::string(c.seed) + c.pub), pub = FromHex(c.pub);
        auto msg = FromHex(c.msg), ctx = FromHex(c.ctx);
        if (c.flag == 1) {
            uint64_t words[8];
            // Hashing has to come before the resize, which would otherwise add zero bytes to the
            // message. The words are then unpacked high byte first: byte 0 is word 0 shifted by
            // 56, byte 7 is word 0 shifted by 0 and byte 8 starts word 1.
            ZSha512::Hash(msg.data(), (int32_t)msg.size(), words);
            msg.resize(64);
            for (int i = 0; i < 64; ++i)
                msg[i] = (uint8_t)(words[i / 8] >> (56 - 8 * (i % 8)));
        }
        EXPECT_EQ(ToHex(SignHex(keyPair, msg, c.flag, ctx)), c.sig);
        EXPECT_TRUE(VerifyWith(pub, msg, FromHex(c.sig), c.flag, ctx));
        // The prefix binds the signature to flag and context.
        EXPECT_FALSE(VerifyWith(pub, msg, FromHex(c.sig), -1));
        // Swaps flags 0 and 1 while keeping the context, so only the mode differs from the
        // accepted call.
        EXPECT_FALSE(VerifyWith(pub, msg, FromHex(c.sig), c.flag == 1 ? 0 : 1, ctx));
    }
}

TEST(ZEd25519, Wycheproof) {
    auto doc = ztest::LoadJson(ztest::TestDataPath("wycheproof/ed25519_test.json"));
    ASSERT_FALSE(doc.is_null());
    int n = 0;
    for (const auto& g : doc["testGroups"]) {
        auto pub = FromHex(g["publicKey"]["pk"]);
        for (const auto& t : g["tests"]) {
            SCOPED_TRACE(t["tcId"].get<int>());
            auto msg = FromHex(t["msg"]), sig = FromHex(t["sig"]);
            // The sizes are tested first because VerifyWith passes none for these two. A case with
            // a short signature or key counts as refused and its bytes are not read.
            bool ok = sig.size() == 64 && pub.size() == 32 && VerifyWith(pub, msg, sig);
            EXPECT_EQ(ok, t["result"] == "valid") << t["comment"];
            ++n;
        }
    }
    EXPECT_EQ(n, 151);
}

// kPub has to remain the public key of kSeed, since signing refuses a pair that does not match.
const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const char* kPub = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// Strictness: non-canonical S, small-order and non-canonical points.
TEST(ZEd25519, RejectsMalleableAndWeakInputs) {
    auto keyPair = FromHex(std::string(kSeed) + kPub), pub = FromHex(kPub);
    std::vector<uint8_t> msg = {1, 2, 3};
    auto sig = SignHex(keyPair, msg);
    ASSERT_TRUE(VerifyWith(pub, msg, sig));

    // S + L and S = L.
    const uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    // Adds L to S, which is little-endian in bytes 32 to 63, carrying upwards: 0x20 + 0xed = 0x10d
    // stores 0x0d and carries 1. The sum stays below 2L and fits in 32 bytes, so the last carry is
    // zero. S + L equals S modulo L and would satisfy the same equation, so only a range check can
    // refuse it.
    auto plusL = sig;
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        int s = plusL[32 + i] + kL[i] + carry;
        plusL[32 + i] = (uint8_t)s;
        carry = s >> 8;
    }
    EXPECT_FALSE(VerifyWith(pub, msg, plusL));
    auto sIsL = sig;
    // L itself is the smallest S out of range.
    std::copy(kL, kL + 32, sIsL.begin() + 32);
    EXPECT_FALSE(VerifyWith(pub, msg, sIsL));
    EXPECT_TRUE(ZEd25519::IsCanonicalScalar(sig.data() + 32));
    EXPECT_FALSE(ZEd25519::IsCanonicalScalar(kL));

    // Identity as public key and as R: [S]B = R + [k]A holds for S = 0, R = A = identity.
    std::vector<uint8_t> identity(32, 0);
    // A point is encoded as little-endian y with the sign of x in the top bit. The identity is x =
    // 0, y = 1, hence a single 1 in the first byte.
    identity[0] = 1;
    std::vector<uint8_t> forged(64, 0);
    // R becomes the identity while S stays zero. The equation then holds for any message, so the
    // refusal has to come from a check on the points.
    forged[0] = 1;
    EXPECT_FALSE(VerifyWith(identity, msg, forged));
    // y = p (non-canonical encoding of 0) and x = 0 with the sign bit set.
    auto yIsP = FromHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    EXPECT_FALSE(VerifyWith(yIsP, msg, sig));
    auto negZero = identity;
    // The top bit of byte 31 is the sign of x. Zero has no negative, so this encoding is not a
    // valid one.
    negZero[31] |= 0x80;
    EXPECT_FALSE(VerifyWith(negZero, msg, sig));
    // R replaced by the identity.
    auto rIdentity = sig;
    std::copy(identity.begin(), identity.end(), rIdentity.begin());
    EXPECT_FALSE(VerifyWith(pub, msg, rIdentity));
}

TEST(ZEd25519, ArgumentRules) {
    auto keyPair = FromHex(std::string(kSeed) + kPub), pub = FromHex(kPub);
    std::vector<uint8_t> msg = {7}, ctx(300, 1);
    uint8_t sig[64];
    // The buffer is refilled with 0xAA before each refusal, so zeros can only have come from the
    // call under test.
    auto zeroed = [&] { return ToHex(sig, 64) == ectest::Zeros(64); };

    memset(sig, 0xAA, 64);
    // 256 is one more than the longest context RFC 8032 allows, 255 bytes.
    EXPECT_FALSE(ZEd25519::SignCtx(keyPair.data(), msg.data(), 1, 0, ctx.data(), 256, sig));
    EXPECT_TRUE(zeroed());
    memset(sig, 0xAA, 64);
    EXPECT_FALSE(ZEd25519::Sign(keyPair.data(), msg.data(), -1, sig));
    EXPECT_TRUE(zeroed());
    memset(sig, 0xAA, 64);
    EXPECT_FALSE(ZEd25519::Sign(keyPair.data(), nullptr, 1, sig));
    EXPECT_TRUE(zeroed());
    memset(sig, 0xAA, 64);
    EXPECT_FALSE(ZEd25519::SignCtx(keyPair.data(), msg.data(), 1, 0, nullptr, 3, sig));
    EXPECT_TRUE(zeroed());
    EXPECT_FALSE(ZEd25519::Sign(keyPair.data(), msg.data(), 1, nullptr));

    // Empty message with a null pointer; pure Ed25519 ignores the context.
    ASSERT_TRUE(ZEd25519::Sign(keyPair.data(), nullptr, 0, sig));
    EXPECT_EQ(ToHex(sig, 64), "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555f"
                              "b8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(ZEd25519::VerifyCtx(pub.data(), nullptr, 0, -1, ctx.data(), 300, sig));
    // The same 300-byte context that pure mode ignored is refused here, because flag 0 makes it
    // count.
    EXPECT_FALSE(ZEd25519::VerifyCtx(pub.data(), nullptr, 0, 0, ctx.data(), 300, sig));
    EXPECT_FALSE(ZEd25519::Verify(pub.data(), msg.data(), -1, sig));
    EXPECT_FALSE(ZEd25519::Verify(nullptr, nullptr, 0, sig));
    EXPECT_FALSE(ZEd25519::Verify(pub.data(), nullptr, 0, nullptr));
}

// A key pair whose public half is not the seed's would make two signatures
// over one nonce with different k, revealing the private scalar: refused.
TEST(ZEd25519, RefusesMismatchedKeyPair) {
    auto keyPair = FromHex(std::string(kSeed) + kPub);
    // Index 40 is byte 8 of the public half. The seed is untouched, so only the comparison of the
    // two halves can notice the change.
    keyPair[40] ^= 1;
    std::vector<uint8_t> msg = {1};
    uint8_t sig[64];
    memset(sig, 0xAA, 64);
    EXPECT_FALSE(ZEd25519::Sign(keyPair.data(), msg.data(), 1, sig));
    EXPECT_EQ(ToHex(sig, 64), ectest::Zeros(64));
}

// Random seeds and messages against python3 cryptography.
TEST(ZEd25519, MatchesPythonCryptography) {
    // Message lengths run from 0 to 493 bytes in steps of 17. The empty one is printed as '-' to
    // keep four columns in the row.
    const char* script = R"(
import os
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization as s
for i in range(30):
    seed, msg = os.urandom(32), os.urandom(i * 17)
    k = Ed25519PrivateKey.from_private_bytes(seed)
    pub = k.public_key().public_bytes(s.Encoding.Raw, s.PublicFormat.Raw)
    print(seed.hex(), pub.hex(), msg.hex() or '-', k.sign(msg).hex())
)";
    int rc = -1;
    std::istringstream lines(ztest::RunPython(script, "", &rc));
    ASSERT_EQ(rc, 0);
    int n = 0;
    for (std::string seed, pub, msg, sig; lines >> seed >> pub >> msg >> sig; ++n) {
        auto m = FromHex(msg == "-" ? "" : msg);
        uint8_t derived[32];
        ZEd25519::PublicKeyFromSeed(FromHex(seed).data(), derived);
        EXPECT_EQ(ToHex(derived, 32), pub);
        // Joining the hex of seed and public key gives the 64-byte key pair. Ed25519 signatures
        // are deterministic, so the bytes must equal Python's exactly.
        EXPECT_EQ(ToHex(SignHex(FromHex(seed + pub), m)), sig);
        EXPECT_TRUE(VerifyWith(FromHex(pub), m, FromHex(sig)));
    }
    EXPECT_EQ(n, 30);
}

} // namespace
