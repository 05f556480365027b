/*
 * Checks the MD5, SHA-1 and SHA-2 code against published vector files and pins down how it treats
 * odd arguments. The SHA vector tests funnel through Digest, which computes a message through the
 * generic one-shot call and, where the kind has them, through its own class and a stream, and
 * reports a disagreement before the caller compares with the file. Those tests repeat their
 * records on each CPU path that ForEachCpuPath offers. The remaining tests call the classes
 * directly to fix the results for null, negative, finished and wiped inputs.
 */
#include "ZBytes.h"
#include "ZCpuPaths.h"
#include "ZHashType.h"
#include "ZRspFile.h"
#include "ZSha1.h"
#include "ZSha256.h"
#include "ZSha512.h"
#include "ZShaBytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using ztest::RspRecord;

// A test parameter. The name is used both to build the vector file path and to label the test, so
// it must match the file name exactly.
struct ShaKind {
    const char* name; // file name stem
    ZHashType type;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ShaKind& k, std::ostream* os) {
    *os << k.name;
}

constexpr ShaKind kDigestKinds[] = {
    {"SHA1", ZHashType::Sha1},
    {"SHA224", ZHashType::Sha224},
    {"SHA256", ZHashType::Sha256},
    {"SHA384", ZHashType::Sha384},
    {"SHA512", ZHashType::Sha512},
    {"SHA512_224", ZHashType::Sha512_224},
    {"SHA512_256", ZHashType::Sha512_256},
};

// Turns state words into digest bytes, highest byte first. SHA-384 passes 6 of its words and gets
// 48 bytes.
Bytes Words512(const uint64_t* words, size_t count) {
    Bytes out(count * 8);
    for (size_t i = 0; i < count; ++i)
        ZStoreBe64(out.data() + 8 * i, words[i]);
    return out;
}

// The digest through every interface that serves the kind; they must agree.
Bytes Digest(ZHashType type, const Bytes& msg) {
    int32_t n = static_cast<int32_t>(msg.size());
    // Large enough for the longest digest; cut to the real size once the init call has reported
    // it.
    Bytes generic(64);
    int32_t size = 0;
    uint64_t words[8];
    uint8_t state[32];
    // The init call is used only to learn the family and digest size. It fails for the kinds built
    // on 64-bit words, which the other branch handles.
    if (ZHashInitState(type, &size, nullptr, state)) {
        EXPECT_TRUE(ZHashDigest(type, msg.data(), n, generic.data(), size));
    } else {
        EXPECT_TRUE(ZHash512InitState(type, &size, words));
        EXPECT_TRUE(ZHash512Digest(type, msg.data(), n, generic.data(), size));
    }
    generic.resize(static_cast<size_t>(size));

    // Stays empty for SHA-224, SHA-512/224 and SHA-512/256, which have no class of their own here;
    // the last comparison is then skipped.
    Bytes direct;
    if (type == ZHashType::Sha1) {
        direct.resize(20);
        ZSha1::Hash(msg.data(), n, direct.data());
    } else if (type == ZHashType::Sha256) {
        direct.resize(32);
        ZSha256::Hash(msg.data(), n, direct.data());
        // The stream, fed in growing pieces so every buffer offset is met.
        ZSha256 ctx;
        ZSha256::Init(&ctx);
        // Pieces grow 1, 3, 7, 15 and so on, and at advances by the old piece before it grows. A
        // 10-byte message is fed as 1, 3 and 6 bytes: min trims the last piece, and at then steps
        // to 11 and ends the loop.
        for (size_t at = 0, piece = 1; at < msg.size(); at += piece, piece = piece * 2 + 1)
            ZSha256::Update(&ctx, msg.data() + at,
                            static_cast<int32_t>(std::min(piece, msg.size() - at)));
        ZSha256::Final(&ctx);
        // After Final the state itself holds the digest in output byte order, so it is compared
        // without conversion.
        EXPECT_EQ(ztest::ToHex(ctx.state, 32), ztest::ToHex(direct));
    } else if (type == ZHashType::Sha384 || type == ZHashType::Sha512) {
        bool is384 = type == ZHashType::Sha384;
        if (is384)
            ZSha384::Hash(msg.data(), n, words);
        else
            ZSha512::Hash(msg.data(), n, words);
        direct = Words512(words, is384 ? 6 : 8);
        ZSha512 ctx;
        if (is384)
            ZSha512::InitSha384(&ctx);
        else
            ZSha512::InitSha512(&ctx);
        for (size_t at = 0, piece = 1; at < msg.size(); at += piece, piece = piece * 2 + 1)
            ZSha512::Update(&ctx, msg.data() + at,
                            static_cast<int32_t>(std::min(piece, msg.size() - at)));
        ZSha512::Final(&ctx);
        // The buffer size, 48 or 64, is what tells GetDigest how much to write.
        Bytes streamed(direct.size());
        ZSha512::GetDigest(&ctx, streamed.data(), static_cast<int32_t>(streamed.size()));
        EXPECT_EQ(ztest::ToHex(streamed), ztest::ToHex(direct));
    }
    if (!direct.empty()) {
        EXPECT_EQ(ztest::ToHex(generic), ztest::ToHex(direct));
    }
    return generic;
}

// SHA-512/224 with LongMsg gives hashes/SHA2/SHA512_224LongMsg.rsp; only SHA-1 has a directory of
// its own.
std::string DigestVectorPath(const ShaKind& k, const char* suffix) {
    std::string dir = k.type == ZHashType::Sha1 ? "SHA1" : "SHA2";
    return ztest::CryptoVectorsDir() + "/hashes/" + dir + "/" + k.name + suffix + ".rsp";
}

// Pairs a kind with a file suffix, so each vector file becomes a separate test.
class ShaMessages : public ::testing::TestWithParam<std::tuple<ShaKind, const char*>> {};

// Every record of one file, on the SHA-extension path and the portable path.
TEST_P(ShaMessages, MatchesCavp) {
    const ShaKind& k = std::get<0>(GetParam());
    std::vector<RspRecord> records = ztest::LoadRsp(DigestVectorPath(k, std::get<1>(GetParam())));
    ASSERT_GT(records.size(), 10u);
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        for (const RspRecord& r : records) {
            Bytes msg = r.Hex("Msg");
            // Len counts bits. The resize matters for Len = 0, where CAVP files still list one 00
            // byte as Msg.
            msg.resize(static_cast<size_t>(r.Int("Len") / 8));
            ASSERT_EQ(ztest::ToHex(Digest(k.type, msg)), r.Get("MD")) << path << " " << msg.size();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Files, ShaMessages,
                         ::testing::Combine(::testing::ValuesIn(kDigestKinds),
                                            ::testing::Values("ShortMsg", "LongMsg")),
                         [](const auto& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, which the stems and suffixes respect.
                             return std::string(std::get<0>(p.param).name) + std::get<1>(p.param);
                         });

// Monte Carlo: each checkpoint hashes the concatenation of the last three
// digests a thousand times.
class ShaMonte : public ::testing::TestWithParam<ShaKind> {};

TEST_P(ShaMonte, MatchesCavp) {
    const ShaKind& k = GetParam();
    std::vector<RspRecord> records = ztest::LoadRsp(DigestVectorPath(k, "Monte"));
    ASSERT_GT(records.size(), 10u);
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        // Read inside the lambda so that each CPU path starts the chain from the file's seed.
        // Record 0 supplies only this seed; the checkpoints start at record 1.
        Bytes seed = records[0].Hex("Seed");
        for (size_t j = 1; j < records.size(); ++j) {
            Bytes md[3] = {seed, seed, seed};
            for (int i = 0; i < 1000; ++i) {
                // The oldest digest goes first. msg is a copy, so shifting md afterwards cannot
                // disturb it.
                Bytes msg = md[0];
                msg.insert(msg.end(), md[1].begin(), md[1].end());
                msg.insert(msg.end(), md[2].begin(), md[2].end());
                md[0] = md[1], md[1] = md[2];
                md[2] = Digest(k.type, msg);
            }
            // The last digest seeds the next checkpoint, so one wrong hash would spoil all later
            // ones; ASSERT stops at the first.
            seed = md[2];
            ASSERT_EQ(ztest::ToHex(seed), records[j].Get("MD")) << path << " " << j;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Files, ShaMonte, ::testing::ValuesIn(kDigestKinds),
                         [](const auto& p) { return std::string(p.param.name); });

// A null pointer with length 0 is the empty message. Null with a positive length, or a negative
// length, yields an all-zero digest. The 0x55 fills show that the zeros were really written.
TEST(ZSha2, OneShotArgumentRules) {
    uint8_t out[32], empty[32];
    ZSha256::Hash("", 0, empty);
    memset(out, 0x55, 32);
    ZSha256::Hash(nullptr, 0, out);
    EXPECT_EQ(0, memcmp(out, empty, 32));
    ZSha256::Hash(nullptr, 5, out);
    EXPECT_EQ(ztest::ToHex(out, 32), std::string(64, '0'));
    memset(out, 0x55, 32);
    ZSha256::Hash(empty, -1, out);
    EXPECT_EQ(ztest::ToHex(out, 32), std::string(64, '0'));
    uint64_t words[8];
    memset(words, 0x55, sizeof words);
    ZSha512::Hash(nullptr, 3, words);
    EXPECT_EQ(ztest::ToHex(reinterpret_cast<uint8_t*>(words), 64), std::string(128, '0'));
    memset(out, 0x55, 32);
    ZSha1::HashData(nullptr, 1, out);
    EXPECT_EQ(ztest::ToHex(out, 20), std::string(40, '0'));
}

TEST(ZSha2, StreamingContextRules) {
    // 300 bytes span several blocks and end in a partial one for both block sizes: 4 * 64 + 44 and
    // 2 * 128 + 44.
    uint8_t msg[300];
    for (int i = 0; i < 300; ++i)
        msg[i] = static_cast<uint8_t>(i * 13);
    uint8_t want[32];
    ZSha256::Hash(msg, 300, want);
    ZSha256 ctx;
    ZSha256::Init(&ctx);
    ZSha256::Update(&ctx, msg, 300);
    ZSha256::Final(&ctx);
    ZSha256::Update(&ctx, msg, 10); // ignored once finished
    ZSha256::Final(&ctx);           // so is a second Final
    EXPECT_EQ(0, memcmp(ctx.state, want, 32));

    uint64_t words[6];
    ZSha384::Hash(msg, 300, words);
    Bytes digest = Words512(words, 6);
    ZSha512 c512;
    ZSha512::InitSha384(&c512);
    ZSha512::Update(&c512, msg, 300);
    ZSha512::Final(&c512);
    // Asking for more than the digest zeroes the surplus: 48 bytes of SHA-384, then 52 zeros.
    // Asking for less truncates, and the byte after the requested 20 keeps its fill.
    uint8_t out[100];
    memset(out, 0x55, sizeof out);
    ZSha512::GetDigest(&c512, out, 100);
    EXPECT_EQ(ztest::ToHex(out, 48), ztest::ToHex(digest));
    EXPECT_EQ(ztest::ToHex(out + 48, 52), std::string(104, '0'));
    memset(out, 0x55, sizeof out);
    ZSha512::GetDigest(&c512, out, 20);
    EXPECT_EQ(ztest::ToHex(out, 20), ztest::ToHex(digest.data(), 20));
    EXPECT_EQ(out[20], 0x55);

    // A wiped context must ignore Update and Final; if either still ran the compression, the state
    // words would no longer be zero.
    ZSha512::Wipe(&c512);
    ZSha512::Update(&c512, msg, 10);
    ZSha512::Final(&c512);
    for (uint64_t w : c512.state)
        EXPECT_EQ(w, 0u);
}

} // namespace

namespace {

TEST(ZMd5, MatchesRfc1321) {
    std::vector<RspRecord> records =
        ztest::LoadRsp(ztest::CryptoVectorsDir() + "/hashes/MD5/rfc-1321.txt");
    // The exact count guards against a file that loads only in part.
    ASSERT_EQ(records.size(), 7u);
    for (const RspRecord& r : records) {
        Bytes msg = r.Hex("Msg");
        msg.resize(static_cast<size_t>(r.Int("Len") / 8));
        uint8_t out[16];
        ASSERT_TRUE(
            ZHashDigest(ZHashType::Md5, msg.data(), static_cast<int32_t>(msg.size()), out, 16));
        EXPECT_EQ(ztest::ToHex(out, 16), r.Get("MD"));
    }
}

} // namespace

namespace {

// A default ZBytes must hash as the empty message and not be refused; the expected values are the
// well-known SHA-256 digests of the empty string and "abc".
TEST(ZSha256, HashBytes) {
    ZBytes empty;
    ZBytes digest = ZSha256::HashBytes(empty);
    ASSERT_EQ(digest.Size(), 32);
    EXPECT_EQ(ztest::ToHex(digest.Data(), 32),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    ZBytes abc = ZBytes::FromData("abc", 3);
    digest = ZSha256::HashBytes(abc);
    EXPECT_EQ(ztest::ToHex(digest.Data(), 32),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
