/*
 * Tests ZAes key setup, single-block encryption, counter mode and wiping, against published
 * vectors and by comparing CPU paths with one another. SetKey has to come first, since the
 * schedule, round count and backend it leaves in the object are what EncryptBlock and CtrXor work
 * from. ForEachCpuPath runs a callback with the name of a path, so the tests that use it set the
 * key inside the callback. The vector tests go through EncryptEcb; the counter tests also check
 * the counter that CtrXor leaves behind.
 */
#include "ZAes.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using ztest::FromHex;
using ztest::ToHex;

// Encrypts whole 16-byte blocks independently with a fresh ZAes, so a call made inside
// ForEachCpuPath sets its key under the current path. A trailing partial block is not encrypted
// and stays zero in the result: 20 bytes of input give 16 encrypted bytes and 4 zeros.
std::vector<uint8_t> EncryptEcb(const std::vector<uint8_t>& key, const std::vector<uint8_t>& pt) {
    ZAes aes;
    EXPECT_TRUE(aes.SetKey(key.data(), (int32_t)key.size()));
    std::vector<uint8_t> ct(pt.size());
    for (size_t i = 0; i + 16 <= pt.size(); i += 16)
        aes.EncryptBlock(pt.data() + i, ct.data() + i);
    return ct;
}

// FIPS 197 appendix C: the three example vectors, on both backends.
TEST(ZAes, Fips197Examples) {
    const std::vector<uint8_t> pt = FromHex("00112233445566778899aabbccddeeff");
    const struct {
        const char* key;
        const char* ct;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    ztest::ForEachCpuPath(ZCpu::kAesNi, [&](const std::string& path) {
        for (const auto& c : cases)
            EXPECT_EQ(ToHex(EncryptEcb(FromHex(c.key), pt)), c.ct) << path << " key " << c.key;
    });
}

// NIST AESAVS known-answer and multi-block files: one test per file. The
// decrypt records hold the same (key, plaintext, ciphertext) relation.
class ZAesCavp : public ::testing::TestWithParam<const char*> {};

TEST_P(ZAesCavp, MatchesFile) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/ciphers/AES/ECB/" + GetParam());
    // Without this check an empty record list would pass, because the loop below would compare
    // nothing.
    ASSERT_FALSE(records.empty());
    ztest::ForEachCpuPath(ZCpu::kAesNi, [&](const std::string& path) {
        for (const auto& r : records)
            ASSERT_EQ(ToHex(EncryptEcb(r.Hex("KEY"), r.Hex("PLAINTEXT"))), r.Get("CIPHERTEXT"))
                << path << " COUNT " << r.Get("COUNT");
    });
}

// The last argument turns a file name into a test name by dropping "ECB" and ".rsp", 7 characters
// in total: "ECBGFSbox128.rsp" has 16, so substr(3, 9) gives "GFSbox128". The dot has to go
// because gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Files, ZAesCavp,
    ::testing::Values("ECBGFSbox128.rsp", "ECBGFSbox192.rsp", "ECBGFSbox256.rsp",
                      "ECBKeySbox128.rsp", "ECBKeySbox192.rsp", "ECBKeySbox256.rsp",
                      "ECBVarKey128.rsp", "ECBVarKey192.rsp", "ECBVarKey256.rsp",
                      "ECBVarTxt128.rsp", "ECBVarTxt192.rsp", "ECBVarTxt256.rsp", "ECBMMT128.rsp",
                      "ECBMMT192.rsp", "ECBMMT256.rsp"),
    [](const auto& p) { return std::string(p.param).substr(3, std::strlen(p.param) - 7); });

TEST(ZAes, KeyLengths) {
    // As large as the longest length tried below, so a length of 48 still describes real memory.
    uint8_t key[48] = {1, 2, 3};
    for (int32_t len : {0, 8, 15, 17, 20, 40, 48, -1}) {
        ZAes aes;
        EXPECT_FALSE(aes.SetKey(key, len)) << len;
        EXPECT_EQ(aes.backend, ZAes::kNone);
        EXPECT_EQ(aes.rounds, 0);
    }
    for (int32_t len : {16, 24, 32}) {
        ZAes aes;
        EXPECT_TRUE(aes.SetKey(key, len)) << len;
        // The AES round count follows from the key length: 16 bytes give 10 rounds, 24 give 12 and
        // 32 give 14.
        EXPECT_EQ(aes.rounds, len / 4 + 6);
        EXPECT_EQ(aes.keyLength, len);
    }
    ZAes aes;
    // A null key is refused even though the length is a legal one.
    EXPECT_FALSE(aes.SetKey(nullptr, 16));
}

// A refused key leaves a schedule that yields zero blocks and no keystream.
TEST(ZAes, NoKeyWritesZeros) {
    ZAes aes;
    uint8_t key[16] = {7};
    ASSERT_TRUE(aes.SetKey(key, 16));
    // The good key set just before must not survive the refused one; the zero output below shows
    // that it is gone.
    EXPECT_FALSE(aes.SetKey(key, 20));
    uint8_t in[32], out[32], counter[16] = {};
    // Fill patterns that differ from zero and from each other tell a zeroed block from an
    // untouched one and from copied input.
    memset(in, 0xa5, sizeof in);
    memset(out, 0x5a, sizeof out);
    aes.EncryptBlock(in, out);
    EXPECT_EQ(ToHex(out, 16), std::string(32, '0'));
    aes.CtrXor(counter, in, 32, out);
    // Still the fill byte: EncryptBlock wrote 16 bytes and no more, and CtrXor without a key wrote
    // nothing. The counter has to stay put as well.
    EXPECT_EQ(out[16], 0x5a);
    EXPECT_EQ(ToHex(counter, 16), std::string(32, '0'));
}

// Counter mode: both backends agree at every block boundary, with the counter
// advanced by ceil(length / 16) steps modulo 2^32 in its last four bytes.
TEST(ZAes, CtrBackendsAgree) {
    std::mt19937 rng(1);
    std::vector<uint8_t> data(200);
    for (auto& b : data)
        b = (uint8_t)rng();
    for (int32_t keyLen : {16, 24, 32}) {
        std::vector<uint8_t> key(keyLen);
        for (auto& b : key)
            b = (uint8_t)rng();
        for (int32_t len : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200}) {
            std::string first;
            ztest::ForEachCpuPath(ZCpu::kAesNi, [&](const std::string& path) {
                ZAes aes;
                ASSERT_TRUE(aes.SetKey(key.data(), keyLen));
                uint8_t counter[16];
                memset(counter, 0xee, 12);
                // Three steps below the wrap: a 33-byte message takes 3 steps and leaves 0, and
                // 200 bytes take 13 and leave 0x0000000a.
                const uint8_t start[4] = {0xff, 0xff, 0xff, 0xfd};
                memcpy(counter + 12, start, 4);
                std::vector<uint8_t> out(len);
                aes.CtrXor(counter, data.data(), len, out.data());
                uint32_t steps = (uint32_t)(len + 15) / 16;
                uint32_t expect = 0xfffffffdu + steps;
                // The wrap must not carry into the twelve bytes before the 32-bit counter.
                EXPECT_EQ(counter[11], 0xee) << path;
                EXPECT_EQ((uint32_t)counter[12] << 24 | counter[13] << 16 | counter[14] << 8 |
                              counter[15],
                          expect)
                    << path << " length " << len;
                // Keystream block i must be E(K, counter + i).
                uint8_t c[16], ks[16];
                memset(c, 0xee, 12);
                memcpy(c + 12, start, 4);
                aes.EncryptBlock(c, ks);
                // Compares the first block directly, or just its first len bytes when the message
                // is shorter. XOR of output and input recovers the keystream.
                for (int i = 0; i < (len < 16 ? len : 16); i++)
                    EXPECT_EQ(out[i] ^ data[i], ks[i]);
                std::string hex = ToHex(out);
                // The first path to run sets the reference for the later ones. Empty can mean "not
                // set yet" because len is at least 1.
                if (first.empty()) first = hex;
                EXPECT_EQ(hex, first) << path << " key " << keyLen << " length " << len;
            });
        }
    }
}

TEST(ZAes, CtrOverlapRules) {
    ztest::ForEachCpuPath(ZCpu::kAesNi, [&](const std::string& path) {
        uint8_t key[16] = {1};
        ZAes aes;
        ASSERT_TRUE(aes.SetKey(key, 16));
        // The 16 bytes past the 64-byte message leave room for the shifted outputs below. There
        // are two counters because CtrXor advances the one it is given, and both runs must start
        // from zero.
        uint8_t buf[80] = {}, ref[64], counter[16] = {}, counter2[16] = {};
        for (int i = 0; i < 80; i++)
            buf[i] = (uint8_t)i;
        aes.CtrXor(counter, buf, 64, ref);
        aes.CtrXor(counter2, buf, 64, buf); // in place
        EXPECT_EQ(ToHex(buf, 64), ToHex(ref, 64)) << path;

        uint8_t before[80];
        memcpy(before, buf, 80);
        // The first call moved this counter on by four blocks; it is reset so that a zero
        // afterwards proves the refused call did not advance it.
        memset(counter, 0, 16);
        aes.CtrXor(counter, buf, 64, buf + 1);
        EXPECT_EQ(ToHex(buf, 80), ToHex(before, 80)) << path;
        EXPECT_EQ(counter[15], 0);
        // Length 0 changes neither data nor counter.
        aes.CtrXor(counter, buf, 0, buf + 16);
        EXPECT_EQ(ToHex(buf, 80), ToHex(before, 80)) << path;
        EXPECT_EQ(counter[15], 0);
    });
}

TEST(ZAes, WipeClearsEverything) {
    ZAes aes;
    // A 32-byte key gives the longest schedule, 14 rounds and so 15 round keys, which is the
    // extent checked in bitslicedKeys below.
    uint8_t key[32] = {9, 9, 9};
    ztest::ForEachCpuPath(ZCpu::kAesNi, [&](const std::string& path) {
        ASSERT_TRUE(aes.SetKey(key, 32));
        aes.Wipe();
        const uint8_t* rk = &aes.roundKeys[0][0];
        for (size_t i = 0; i < sizeof aes.roundKeys; i++)
            ASSERT_EQ(rk[i], 0) << path;
        const uint32_t* bk = &aes.bitslicedKeys[0][0];
        for (size_t i = 0; i < 15 * 8; i++)
            ASSERT_EQ(bk[i], 0u) << path;
        EXPECT_EQ(aes.rounds, 0);
        EXPECT_EQ(aes.keyLength, 0);
        EXPECT_EQ(aes.backend, ZAes::kNone);
    });
}

} // namespace
