/*
 * Tests the ChaCha20 cipher at three levels: the Block function, the Xor entry point, and the
 * vector routines called directly. Expected values come from RFC vectors, from stored digests and
 * from XorPortable, which serves as the reference for the SSSE3 and AVX2 code. Tests of Xor run
 * under ForEachCpuPath with kChaChaPaths, while direct calls to vector routines first ask
 * PresentCpuFeatures whether the processor has them. The last two tests fix the limits: where the
 * block counter ends, which arguments are refused, and whether a refusal zeroes the output or
 * leaves it alone.
 */
#include "ZChaCha20.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"
#include "ZSha256.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using ztest::FromHex;
using ztest::ToHex;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kChaChaPaths = ZCpu::kSsse3 | ZCpu::kAvx2;

// RFC 7539 / 8439 encryption vectors, on every path.
TEST(ZChaCha20, Rfc7539Vectors) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/ciphers/ChaCha20/rfc7539.txt");
    // Pins the exact number of records, so a file that was only partly read cannot pass.
    ASSERT_EQ(records.size(), 3u);
    ztest::ForEachCpuPath(kChaChaPaths, [&](const std::string& path) {
        for (const auto& r : records) {
            Bytes key = r.Hex("KEY"), nonce = r.Hex("NONCE"), pt = r.Hex("PLAINTEXT");
            Bytes out(pt.size());
            ASSERT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(),
                                       (uint32_t)r.Int("INITIAL_BLOCK_COUNTER"), pt.data(),
                                       (int32_t)pt.size(), out.data()));
            EXPECT_EQ(ToHex(out), r.Get("CIPHERTEXT")) << path << " COUNT " << r.Get("COUNT");
        }
    });
}

// RFC 8439 section 2.3.2: the block function alone.
TEST(ZChaCha20, BlockFunction) {
    Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    Bytes nonce = FromHex("000000090000004a00000000");
    uint8_t out[64];
    ZChaCha20::Block(key.data(), nonce.data(), 1, out);
    EXPECT_EQ(ToHex(out, 64), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
    // Without a nonce, Block must overwrite the whole output with zeros; the 0xaa fill shows that
    // it did so.
    memset(out, 0xaa, 64);
    ZChaCha20::Block(key.data(), nullptr, 1, out);
    EXPECT_EQ(Bytes(out, out + 64), Bytes(64, 0));
}

// Every path gives the same bytes at the four- and eight-block thresholds,
// and the vector paths called directly agree with the portable one.
TEST(ZChaCha20, PathsAgree) {
    std::mt19937 rng(5);
    Bytes key(32), nonce(12), data(1000);
    for (auto* v : {&key, &nonce, &data})
        for (auto& b : *v)
            b = (uint8_t)rng();
    // Lengths sit one below, at and one above 64, 256 and 512 bytes, that is one, four and eight
    // blocks. The other two, 1 and 1000, give a single byte and a long message with a partial last
    // block.
    for (int32_t len : {1, 63, 64, 65, 255, 256, 257, 511, 512, 513, 1000}) {
        Bytes ref(len);
        // Computed outside the path loop by calling the portable routine by name, so the reference
        // does not depend on which path is selected.
        ZChaCha20::XorPortable(key.data(), nonce.data(), 7, data.data(), len, ref.data());
        ztest::ForEachCpuPath(kChaChaPaths, [&](const std::string& path) {
            Bytes out(len);
            ASSERT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(), 7, data.data(), len, out.data()));
            EXPECT_EQ(out, ref) << path << " length " << len;
        });
        // The direct calls below bypass the selection made by Xor, and running them on a processor
        // without the instructions would crash the test.
        uint32_t present = ztest::PresentCpuFeatures(kChaChaPaths);
        if (present & ZCpu::kSsse3) {
            Bytes out(len);
            ZChaCha20::XorSsse3(key.data(), nonce.data(), 7, data.data(), len, out.data());
            EXPECT_EQ(out, ref) << "SSSE3 length " << len;
        }
        if (present & ZCpu::kAvx2) {
            Bytes out(len);
            ZChaCha20::XorAvx2(key.data(), nonce.data(), 7, data.data(), len, out.data());
            EXPECT_EQ(out, ref) << "AVX2 length " << len;
        }
    }
}

// The four- and eight-block steps called alone, apart and in place, from a
// counter whose lanes cross a carry of the low byte.
TEST(ZChaCha20, BlockStepsAlone) {
    std::mt19937 rng(12);
    Bytes key(32), nonce(12), data(512);
    for (auto* v : {&key, &nonce, &data})
        for (auto& b : *v)
            b = (uint8_t)rng();
    uint32_t state[16];
    // The state is built with counter 0 because the block steps take their starting counter as a
    // separate argument.
    ZChaCha20::InitState(state, key.data(), nonce.data(), 0);
    // The lanes get 0xfd, 0xfe, 0xff and 0x100, so the carry out of the low byte falls inside the
    // first four blocks.
    const uint32_t counter = 0xfd;
    Bytes ref(512);
    ZChaCha20::XorPortable(key.data(), nonce.data(), counter, data.data(), 512, ref.data());
    uint32_t present = ztest::PresentCpuFeatures(kChaChaPaths);
    if (present & ZCpu::kSsse3) {
        // One four-block step handles exactly 256 bytes, hence the half-size buffers and the
        // comparison with the first half of ref.
        Bytes out(256), in(data.begin(), data.begin() + 256);
        ZChaCha20::Blocks4Ssse3(state, counter, data.data(), out.data());
        EXPECT_EQ(out, Bytes(ref.begin(), ref.begin() + 256));
        // Runs on a copy, since data is still needed unchanged by the eight-block check.
        ZChaCha20::Blocks4Ssse3(state, counter, in.data(), in.data());
        EXPECT_EQ(in, out) << "in place";
    }
    if (present & ZCpu::kAvx2) {
        // An eight-block step handles 512 bytes, the whole of data.
        Bytes out(512), in = data;
        ZChaCha20::Blocks8Avx2(state, counter, data.data(), out.data());
        EXPECT_EQ(out, ref);
        ZChaCha20::Blocks8Avx2(state, counter, in.data(), in.data());
        EXPECT_EQ(in, ref) << "in place";
    }
}

// Messages of many eight-block steps, with a tail, from several counters:
// the SHA-256 of each ciphertext as `openssl enc -chacha20` gives it (key
// bytes 7i + 3, nonce bytes 11i + 5, plaintext bytes 31i + 7), on every
// path, out of place and in place.
TEST(ZChaCha20, LongMessagesMatchOpenssl) {
    struct Case {
        int32_t length;
        uint32_t counter;
        const char* sha256;
    };
    // The lengths are 256, 25 and 65 blocks, so the first is 32 full eight-block steps and the
    // other two leave one block over. In the last case the counter carries out of its low byte
    // after the first block and ends at 0xffffff3f, short of the limit.
    const Case cases[] = {
        {16384, 1, "2b7b7b65d78a1d7851827d309e897bb59adae4c7020236406273ed3a968fe03b"},
        {1600, 0x12345678, "b0ac5421d45a8d34caf275f7b72f47cd769e7f0a6073b656aef2cf714254c7f0"},
        {4160, 0xfffffeff, "aa1dad99e8b30e50dd7f90e588c140ab60392a0abd86aba5326d1a07f0e7bcc6"},
    };
    Bytes key(32), nonce(12);
    for (int i = 0; i < 32; i++)
        key[i] = (uint8_t)(7 * i + 3);
    for (int i = 0; i < 12; i++)
        nonce[i] = (uint8_t)(11 * i + 5);
    auto digest = [](const Bytes& b) {
        uint8_t h[32];
        ZSha256::Hash(b.data(), (int32_t)b.size(), h);
        return ToHex(h, 32);
    };
    ztest::ForEachCpuPath(kChaChaPaths, [&](const std::string& path) {
        for (const Case& c : cases) {
            // Rebuilt for each case because the in-place call below overwrites it.
            Bytes pt(c.length);
            for (int32_t i = 0; i < c.length; i++)
                pt[i] = (uint8_t)(31 * i + 7);
            Bytes out(c.length);
            ASSERT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(), c.counter, pt.data(), c.length,
                                       out.data()));
            EXPECT_EQ(digest(out), c.sha256) << path << " length " << c.length;
            // Has to come after the out-of-place call, which needs the plaintext still intact and
            // produces the result compared here.
            ASSERT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(), c.counter, pt.data(), c.length,
                                       pt.data()));
            EXPECT_EQ(pt, out) << path << " in place, length " << c.length;
        }
    });
}

// The last block may use counter 2^32 - 1 but not wrap past it.
TEST(ZChaCha20, CounterLimit) {
    Bytes key(32, 1), nonce(12, 2), in(600, 3);
    ztest::ForEachCpuPath(kChaChaPaths, [&](const std::string& path) {
        // One byte more than a block, enough for the 65-byte call that follows.
        Bytes out(65, 0xaa);
        EXPECT_TRUE(
            ZChaCha20::Xor(key.data(), nonce.data(), 0xffffffffu, in.data(), 64, out.data()))
            << path;
        uint8_t block[64];
        ZChaCha20::Block(key.data(), nonce.data(), 0xffffffffu, block);
        // The input is all 3s, so each output byte must be the keystream byte XOR 3.
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(out[i], block[i] ^ 3) << path;
        out.assign(65, 0xaa);
        // The 65th byte would need a second block with counter 2^32. The call is refused as a
        // whole: even the 64 bytes that could have been produced come out as zeros.
        EXPECT_FALSE(
            ZChaCha20::Xor(key.data(), nonce.data(), 0xffffffffu, in.data(), 65, out.data()))
            << path;
        EXPECT_EQ(out, Bytes(65, 0)) << path;
        Bytes big(600, 0xaa);
        // 600 bytes need 10 blocks, but from 0xfffffff8 only 8 counters remain.
        EXPECT_FALSE(
            ZChaCha20::Xor(key.data(), nonce.data(), 0xfffffff8u, in.data(), 600, big.data()))
            << path;
        EXPECT_EQ(big, Bytes(600, 0)) << path;
        // 576 bytes are exactly 9 blocks, and the ninth uses 0xffffffff, so this is the longest
        // message allowed from that counter.
        EXPECT_TRUE(
            ZChaCha20::Xor(key.data(), nonce.data(), 0xfffffff7u, in.data(), 576, big.data()))
            << path;
    });
}

TEST(ZChaCha20, ArgumentsAndOverlap) {
    Bytes key(32, 1), nonce(12, 2);
    ztest::ForEachCpuPath(kChaChaPaths, [&](const std::string& path) {
        // 100 bytes stay below the four-block threshold and 600 go past the eight-block one, so
        // the overlap rules are checked for short and long messages alike.
        for (int32_t len : {100, 600}) {
            Bytes buf(len + 1);
            for (int i = 0; i <= len; i++)
                buf[i] = (uint8_t)i;
            Bytes ref(len);
            ASSERT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(), 1, buf.data(), len, ref.data()));
            Bytes before = buf;
            // The output is shifted by one byte against the input. The refusal must leave the
            // buffer as it was, unlike the counter limit, where the output is zeroed.
            EXPECT_FALSE(
                ZChaCha20::Xor(key.data(), nonce.data(), 1, buf.data(), len, buf.data() + 1))
                << path;
            EXPECT_EQ(buf, before) << path;
            // Identical input and output pointers are allowed. This works on the data the refused
            // call left behind, so it would also fail if that call had changed anything.
            EXPECT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(), 1, buf.data(), len, buf.data()))
                << path;
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + len), ref) << path;
        }
    });
    uint8_t b[4] = {};
    // Null data pointers are accepted when the length is 0, provided the key and nonce are
    // present. The calls after it break one argument at a time: key, nonce, length, input.
    EXPECT_TRUE(ZChaCha20::Xor(key.data(), nonce.data(), 0, nullptr, 0, nullptr));
    EXPECT_FALSE(ZChaCha20::Xor(nullptr, nonce.data(), 0, b, 4, b));
    EXPECT_FALSE(ZChaCha20::Xor(key.data(), nullptr, 0, b, 4, b));
    EXPECT_FALSE(ZChaCha20::Xor(key.data(), nonce.data(), 0, b, -1, b));
    EXPECT_FALSE(ZChaCha20::Xor(key.data(), nonce.data(), 0, nullptr, 4, b));
}

} // namespace
