/*
 * Checks ML-KEM-768 key generation, decapsulation and the encapsulation key check against
 * Wycheproof vectors, then how damaged keys and overlapping or missing buffers are treated. Small
 * helpers adapt the fixed-size pointer calls to byte vectors and turn away inputs of the wrong
 * length. Ciphertexts are built by hand from SHA-3 and PkeEncrypt, both in the encapsulation
 * vector test and in the ZMlKem768Keys fixture, which makes a new key pair, ciphertext and shared
 * secret before each of its tests.
 */
#include "ZMlKem768.h"
#include "ZMlKemPke.h"
#include "ZSha3.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include "ZTestJson.h"
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace ZMlKem768;

nlohmann::json Vectors(const char* name) {
    nlohmann::json j = ztest::LoadJson(ztest::TestDataPath(std::string("wycheproof/") + name));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(j.is_object()) << name;
    return j;
}

Bytes Hex(const nlohmann::json& t, const char* key) {
    return ztest::FromHex(t[key].get<std::string>());
}

// Key pair from the 64-byte seed d || z of the vectors.
bool KeyPair(const Bytes& seed, Bytes* ek, Bytes* dk) {
    ek->assign(kEncapsKeyBytes, 0);
    dk->assign(kDecapsKeyBytes, 0);
    return seed.size() == 64 && KeyGen(seed.data(), seed.data() + 32, ek->data(), dk->data());
}

// Fixed-size API: inputs of another length never reach it.
bool DecapsSized(const Bytes& dk, const Bytes& c, Bytes* k) {
    // The fill tells refusals apart: 0xee remains if a length was wrong, while zeros show that
    // Decaps was called and cleared the output.
    k->assign(kSharedSecretBytes, 0xee);
    if (dk.size() != size_t(kDecapsKeyBytes) || c.size() != size_t(kCiphertextBytes)) return false;
    return Decaps(dk.data(), c.data(), k->data());
}

TEST(ZMlKem768, KeyGenFromSeedVectors) {
    int checked = 0;
    // Kept in a variable because the loop below walks through a reference into it.
    const nlohmann::json file = Vectors("mlkem_768_keygen_seed_test.json");
    for (const auto& g : file["testGroups"]) {
        for (const auto& t : g["tests"]) {
            Bytes ek, dk;
            ASSERT_TRUE(KeyPair(Hex(t, "seed"), &ek, &dk)) << t["tcId"];
            EXPECT_EQ(ztest::ToHex(ek), t["ek"]) << t["tcId"];
            EXPECT_EQ(ztest::ToHex(dk), t["dk"]) << t["tcId"];
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(ZMlKem768, DecapsulationVectors) {
    int checked = 0;
    const nlohmann::json file = Vectors("mlkem_768_test.json");
    for (const auto& g : file["testGroups"]) {
        for (const auto& t : g["tests"]) {
            Bytes ek, dk, k;
            const bool made = KeyPair(Hex(t, "seed"), &ek, &dk);
            const bool ok = made && DecapsSized(dk, Hex(t, "c"), &k);
            if (t["result"] == "valid") {
                ASSERT_TRUE(ok) << t["tcId"];
                EXPECT_EQ(ztest::ToHex(ek), t["ek"]) << t["tcId"];
                EXPECT_EQ(ztest::ToHex(k), t["K"]) << t["tcId"];
            } else {
                EXPECT_FALSE(ok) << t["tcId"];
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(ZMlKem768, SemiExpandedKeyVectors) {
    int checked = 0;
    const nlohmann::json file = Vectors("mlkem_768_semi_expanded_decaps_test.json");
    for (const auto& g : file["testGroups"]) {
        for (const auto& t : g["tests"]) {
            Bytes k;
            const bool ok = DecapsSized(Hex(t, "dk"), Hex(t, "c"), &k);
            if (t["result"] == "valid") {
                ASSERT_TRUE(ok) << t["tcId"];
                EXPECT_EQ(ztest::ToHex(k), t["K"]) << t["tcId"];
            } else {
                EXPECT_FALSE(ok) << t["tcId"];
                // 2400 and 1088 are the key and ciphertext sizes. With another size Decaps is not
                // called and k still holds 0xee, so zeros are expected just for inputs of the
                // right size.
                const bool sized = Hex(t, "dk").size() == 2400 && Hex(t, "c").size() == 1088;
                if (sized) {
                    EXPECT_EQ(k, Bytes(32, 0)) << t["tcId"]; // refused keys leave zeros
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// There is no encapsulation operation; its core, K-PKE encryption, and the
// key check are what the vectors can reach: (K, r) = G(m || H(ek)).
TEST(ZMlKem768, EncryptionAndKeyCheckMatchEncapsVectors) {
    int checked = 0;
    const nlohmann::json file = Vectors("mlkem_768_encaps_test.json");
    for (const auto& g : file["testGroups"]) {
        for (const auto& t : g["tests"]) {
            const Bytes ek = Hex(t, "ek"), m = Hex(t, "m");
            const bool sized = ek.size() == size_t(kEncapsKeyBytes) && m.size() == 32;
            // The size test comes first because CheckEncapsKey takes a bare pointer and cannot
            // tell how long the key is.
            const bool usable = sized && CheckEncapsKey(ek.data());
            if (t["result"] != "valid") {
                EXPECT_FALSE(usable) << t["tcId"];
                ++checked;
                continue;
            }
            ASSERT_TRUE(usable) << t["tcId"];
            // mh is m followed by H(ek). Its SHA3-512 hash kr splits into the shared secret in
            // bytes 0 to 31 and the encryption randomness in bytes 32 to 63.
            uint8_t mh[64], kr[64], c[kCiphertextBytes];
            memcpy(mh, m.data(), 32);
            ZSha3::Sha256(ek.data(), kEncapsKeyBytes, mh + 32);
            ZSha3::Sha512(mh, 64, kr);
            PkeEncrypt(ek.data(), m.data(), kr + 32, c);
            EXPECT_EQ(ztest::ToHex(c, sizeof c), t["c"]) << t["tcId"];
            EXPECT_EQ(ztest::ToHex(kr, 32), t["K"]) << t["tcId"];
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

class ZMlKem768Keys : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 64; ++i)
            seed[i] = uint8_t(i * 37 + 1);
        ASSERT_TRUE(KeyPair(Bytes(seed, seed + 64), &ek, &dk));
        // A valid ciphertext: encrypt a message under the key as a peer would.
        uint8_t mh[64], kr[64];
        memset(mh, 0x5a, 32);
        // The decapsulation key holds 1152 bytes of secret, the 1184-byte ek, the hash of ek at
        // 1152 + 1184 = 2336, and z in the last 32 bytes.
        memcpy(mh + 32, dk.data() + 2336, 32);
        ZSha3::Sha512(mh, 64, kr);
        c.assign(kCiphertextBytes, 0);
        PkeEncrypt(ek.data(), mh, kr + 32, c.data());
        shared.assign(kr, kr + 32);
    }
    uint8_t seed[64];
    Bytes ek, dk, c, shared;
};

TEST_F(ZMlKem768Keys, ChangedCiphertextGivesTheRejectionKey) {
    Bytes k;
    ASSERT_TRUE(DecapsSized(dk, c, &k));
    EXPECT_EQ(k, shared);
    for (size_t at : {size_t(0), size_t(700), size_t(kCiphertextBytes - 1)}) {
        Bytes bad = c;
        bad[at] ^= 0x01;
        ASSERT_TRUE(DecapsSized(dk, bad, &k)); // implicit rejection is no error
        // A ciphertext that fails re-encryption gives SHAKE256(z || c), so the expected key is
        // rebuilt from the last 32 bytes of dk and the changed ciphertext.
        Bytes zc(dk.end() - 32, dk.end());
        zc.insert(zc.end(), bad.begin(), bad.end());
        Bytes expected(32);
        ZSha3::Shake256(zc.data(), int32_t(zc.size()), expected.data(), 32);
        EXPECT_EQ(k, expected) << at;
    }
}

TEST_F(ZMlKem768Keys, DamagedKeysAreRefusedWithZeros) {
    Bytes k;
    Bytes badHash = dk;
    badHash[2336 + 5] ^= 0x80;
    EXPECT_FALSE(DecapsSized(badHash, c, &k));
    EXPECT_EQ(k, Bytes(32, 0));

    // An encoded value of 3329 (0xd01) in the embedded ek, with a matching hash.
    Bytes overflow = dk;
    overflow[1152] = 0x01;
    // Two 12-bit values share three bytes. The first is byte 0 plus the low half of byte 1 shifted
    // by 8: 0x01 + 0xd00 = 3329, the modulus and so the smallest value out of range. The high half
    // belongs to the next value and is kept.
    overflow[1153] = uint8_t((overflow[1153] & 0xf0) | 0x0d);
    // With the old hash left in place, the hash check could refuse the key and the range check
    // would go untested.
    ZSha3::Sha256(overflow.data() + 1152, kEncapsKeyBytes, overflow.data() + 2336);
    EXPECT_FALSE(DecapsSized(overflow, c, &k));
    EXPECT_EQ(k, Bytes(32, 0));
}

TEST_F(ZMlKem768Keys, OverlapsAndMissingArguments) {
    Bytes cCopy = c;
    // An output that overlaps an input is refused without even the zeros given for other failures,
    // since those would damage the input. In the next call, sharing bytes 2390 to 2399 of the key
    // is enough.
    EXPECT_FALSE(Decaps(dk.data(), cCopy.data(), cCopy.data() + 100));
    EXPECT_EQ(cCopy, c); // nothing written
    Bytes dkCopy = dk;
    EXPECT_FALSE(Decaps(dkCopy.data(), c.data(), dkCopy.data() + 2390));
    EXPECT_EQ(dkCopy, dk);
    EXPECT_FALSE(Decaps(dk.data(), c.data(), nullptr));
    uint8_t k[32];
    memset(k, 0xee, sizeof k);
    EXPECT_FALSE(Decaps(nullptr, c.data(), k));
    EXPECT_EQ(Bytes(k, k + 32), Bytes(32, 0));

    // Overlapping outputs: false, neither written.
    Bytes both(kEncapsKeyBytes + kDecapsKeyBytes, 0xcc);
    EXPECT_FALSE(KeyGen(seed, seed + 32, both.data(), both.data() + 100));
    EXPECT_EQ(both, Bytes(both.size(), 0xcc));

    Bytes ek2(kEncapsKeyBytes, 0xcc), dk2(kDecapsKeyBytes, 0xcc);
    // Unlike the overlap above, a null seed leaves two separate outputs, so both are cleared.
    EXPECT_FALSE(KeyGen(seed, nullptr, ek2.data(), dk2.data()));
    EXPECT_EQ(ek2, Bytes(kEncapsKeyBytes, 0));
    EXPECT_EQ(dk2, Bytes(kDecapsKeyBytes, 0));

    // Outputs may cover the seeds: the seeds are copied before anything is written.
    Bytes inPlace(kDecapsKeyBytes, 0);
    memcpy(inPlace.data(), seed, 64);
    Bytes ek3(kEncapsKeyBytes);
    ASSERT_TRUE(KeyGen(inPlace.data(), inPlace.data() + 32, ek3.data(), inPlace.data()));
    EXPECT_EQ(inPlace, dk);
}

TEST_F(ZMlKem768Keys, SeedsDecideTheKeys) {
    Bytes ek2, dk2;
    ASSERT_TRUE(KeyPair(Bytes(seed, seed + 64), &ek2, &dk2));
    EXPECT_EQ(dk2, dk);
    Bytes other(seed, seed + 64);
    // Byte 40 is in the second half of the seed. z goes into the last 32 bytes of dk and nowhere
    // else, so ek and the rest of dk stay the same.
    other[40] ^= 1; // z only
    ASSERT_TRUE(KeyPair(other, &ek2, &dk2));
    EXPECT_EQ(ek2, ek);
    EXPECT_TRUE(std::equal(dk.begin(), dk.end() - 32, dk2.begin()));
    EXPECT_NE(dk2, dk);
}

} // namespace
