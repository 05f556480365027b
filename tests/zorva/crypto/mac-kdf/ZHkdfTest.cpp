/*
 * Checks HKDF extract, expand and the TLS 1.3 label functions against published vectors, then
 * their limits and failure results. The vector tests load the cases first and run the set once for
 * each path that ForEachCpuPath selects, so a mismatch is reported with the path's name. Two kinds
 * of refusal are kept apart: a request for too much output leaves the buffer as it was, while a
 * bad label or a bad extract argument fills it with zeros.
 */
#include "ZHkdf.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"
#include "ZSha256.h"

#include "ZTestJson.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// RFC 5869 with SHA-1 and SHA-256: extract (SHA-256) and expand.
TEST(ZHkdf, MatchesRfc5869) {
    for (const char* file : {"rfc-5869-HKDF-SHA256.txt", "rfc-5869-HKDF-SHA1.txt"}) {
        // A case spans several blank-separated groups; it ends with its OKM.
        std::vector<ztest::RspRecord> records;
        // Stays true from the first group of a case until the group holding OKM, so a new record
        // starts only when the previous one is complete. Groups in between are merged into the
        // last record.
        bool open = false;
        for (const auto& part : ztest::LoadRsp(ztest::CryptoVectorsDir() + "/KDF/" + file)) {
            if (!open) records.emplace_back();
            records.back().values.insert(part.values.begin(), part.values.end());
            open = !part.Has("OKM");
        }
        // Without a floor on the count, a file that loaded as empty would pass, since the loops
        // below would check nothing.
        ASSERT_GE(records.size(), 3u) << file;
        bool sha1 = std::string(file).find("SHA1") != std::string::npos;
        ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
            for (const auto& r : records) {
                Bytes ikm = r.Hex("IKM"), salt = r.Hex("salt"), info = r.Hex("info"),
                      prk = r.Hex("PRK");
                int32_t L = static_cast<int32_t>(r.Int("L"));
                // The SHA-1 file skips extraction. Expand takes the PRK from the file and not the
                // one just computed, so an error in extraction cannot show up as an error in
                // expansion.
                if (!sha1) {
                    uint8_t got[32];
                    ASSERT_TRUE(ZHkdf::ExtractSha256(salt.data(), static_cast<int32_t>(salt.size()),
                                                     ikm.data(), static_cast<int32_t>(ikm.size()),
                                                     got));
                    EXPECT_EQ(ztest::ToHex(got, 32), r.Get("PRK")) << path;
                }
                Bytes okm(static_cast<size_t>(L));
                EXPECT_EQ(ZHkdf::Expand(sha1 ? ZHashType::Sha1 : ZHashType::Sha256,
                                        static_cast<int32_t>(prk.size()), prk.data(), info.data(),
                                        static_cast<int32_t>(info.size()), okm.data(), L),
                          L);
                EXPECT_EQ(ztest::ToHex(okm), r.Get("OKM")) << path << " " << file;
            }
        });
    }
}

struct WycheproofFile {
    const char* file;
    bool sha384;
};

class HkdfWycheproof : public ::testing::TestWithParam<WycheproofFile> {};

// Extract then expand; an invalid case asks for more than 255 blocks.
TEST_P(HkdfWycheproof, MatchesVectors) {
    nlohmann::json doc =
        ztest::LoadJson(ztest::TestDataPath(std::string("wycheproof/") + GetParam().file));
    ASSERT_FALSE(doc.is_null());
    bool big = GetParam().sha384;
    // Hash length, used below as the PRK length. The 48-byte prk buffer serves both hashes, and
    // SHA-256 uses just its first 32 bytes.
    int32_t h = big ? 48 : 32;
    size_t count = 0;
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        for (const auto& group : doc["testGroups"]) {
            for (const auto& t : group["tests"]) {
                Bytes ikm = ztest::FromHex(t["ikm"]), salt = ztest::FromHex(t["salt"]),
                      info = ztest::FromHex(t["info"]);
                int32_t L = t["size"].get<int32_t>();
                uint8_t prk[48];
                bool ok =
                    big ? ZHkdf::ExtractSha384(salt.data(), static_cast<int32_t>(salt.size()),
                                               ikm.data(), static_cast<int32_t>(ikm.size()), prk)
                        : ZHkdf::ExtractSha256(salt.data(), static_cast<int32_t>(salt.size()),
                                               ikm.data(), static_cast<int32_t>(ikm.size()), prk);
                ASSERT_TRUE(ok);
                Bytes okm(static_cast<size_t>(L), 0x55);
                int32_t n = big ? ZHkdf::Expand512(ZHashType::Sha384, h, prk, info.data(),
                                                   static_cast<int32_t>(info.size()), okm.data(), L)
                                : ZHkdf::Expand(ZHashType::Sha256, h, prk, info.data(),
                                                static_cast<int32_t>(info.size()), okm.data(), L);
                if (t["result"] == "valid") {
                    EXPECT_EQ(n, L) << path << " tcId " << t["tcId"];
                    EXPECT_EQ(ztest::ToHex(okm), t["okm"].get<std::string>())
                        << path << " tcId " << t["tcId"];
                } else {
                    EXPECT_EQ(n, 0) << path << " tcId " << t["tcId"];
                    EXPECT_EQ(okm, Bytes(static_cast<size_t>(L), 0x55)); // untouched
                }
                ++count;
            }
        }
    });
    EXPECT_GT(count, 50u);
}

INSTANTIATE_TEST_SUITE_P(Files, HkdfWycheproof,
                         ::testing::Values(WycheproofFile{"hkdf_sha256_test.json", false},
                                           WycheproofFile{"hkdf_sha384_test.json", true}),
                         [](const auto& p) {
                             return std::string(p.param.sha384 ? "Sha384" : "Sha256");
                         });

// The first steps of the RFC 8448 simple 1-RTT handshake's key schedule.
TEST(ZHkdf, ReproducesTls13KeySchedule) {
    // With no pre-shared key, the early secret comes from 32 zero bytes as key material. The
    // derived secret takes the hash of an empty transcript as its context, hence emptyHash.
    uint8_t zeros[32] = {}, early[32], emptyHash[32], derived[32];
    ASSERT_TRUE(ZHkdf::ExtractSha256(nullptr, 0, zeros, 32, early));
    EXPECT_EQ(ztest::ToHex(early, 32),
              "33ad0a1c607ec03b09e6cd9893680ce210adf300aa1f2660e1b22e10f170f92a");
    ZSha256::Hash(nullptr, 0, emptyHash);
    ASSERT_EQ(ZHkdf::ExpandLabelSha256(early, "derived", emptyHash, 32, derived, 32), 32);
    EXPECT_EQ(ztest::ToHex(derived, 32),
              "6f2615a108c702c5678f54fc9dbab69716c076189c48250cebeac3576c3611ba");
    // An empty salt is HashLen zero bytes.
    uint8_t withZeros[32];
    // HMAC pads a short key with zeros to the 64-byte block, so a missing salt and 32 zero bytes
    // become the same key.
    ASSERT_TRUE(ZHkdf::ExtractSha256(zeros, 32, zeros, 32, withZeros));
    EXPECT_EQ(0, memcmp(withZeros, early, 32));
}

TEST(ZHkdf, BuildLabelLimits) {
    uint8_t out[ZHkdf::kMaxHkdfLabel];
    // 13 bytes: 2 for the output length (0020 is 32), 1 for the label length, 9 for the label with
    // its "tls13 " prefix, and 1 for the context length, which is 0.
    ASSERT_EQ(ZHkdf::BuildLabel(32, "key", nullptr, 0, out), 13);
    EXPECT_EQ(ztest::ToHex(out, 13), "002009746c73313320"
                                     "6b6579"
                                     "00");
    std::string label249(249, 'a'), label250(250, 'a');
    uint8_t context[256] = {};
    // The prefix takes 6 of the 255 bytes that one length byte can count, so 249 is the longest
    // label. The total is 2 + 1 + 255 + 1 + 255 = 514.
    EXPECT_EQ(ZHkdf::BuildLabel(1, label249.c_str(), context, 255, out), 514);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(ZHkdf::BuildLabel(1, label250.c_str(), nullptr, 0, out), 0);
    EXPECT_EQ(ZHkdf::BuildLabel(1, "", nullptr, 0, out), 0);
    EXPECT_EQ(ZHkdf::BuildLabel(1, nullptr, nullptr, 0, out), 0);
    EXPECT_EQ(ZHkdf::BuildLabel(1, "k", context, 256, out), 0);
    EXPECT_EQ(ZHkdf::BuildLabel(1, "k", nullptr, 1, out), 0);
}

TEST(ZHkdf, ExpandLimitsAndOverlap) {
    uint8_t secret[48] = {1, 2, 3};
    // Expand numbers its blocks with one byte, so the limits are 255 * 32 = 8160 and 255 * 48 =
    // 12240. The buffer holds 12241 so that requests one byte over still name memory it owns.
    std::vector<uint8_t> out(12241, 0x55);
    EXPECT_EQ(ZHkdf::ExpandLabelSha256(secret, "key", nullptr, 0, out.data(), 8160), 8160);
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ(ZHkdf::ExpandLabelSha256(secret, "key", nullptr, 0, out.data(), 8161), 0);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(ZHkdf::ExpandLabelSha384(secret, "key", nullptr, 0, out.data(), 12240), 12240);
    EXPECT_EQ(ZHkdf::ExpandLabelSha384(secret, "key", nullptr, 0, out.data(), 12241), 0);
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ(ZHkdf::ExpandLabelSha256(secret, "", nullptr, 0, out.data(), 16), 0);
    EXPECT_EQ(ztest::ToHex(out.data(), 16), std::string(32, '0')); // later failures zero-fill
    // A null PRK is refused, and so is one of 20 bytes, which is shorter than the 32 of SHA-256.
    EXPECT_EQ(ZHkdf::Expand(ZHashType::Sha256, 32, nullptr, nullptr, 0, out.data(), 16), 0);
    EXPECT_EQ(ZHkdf::Expand(ZHashType::Sha256, 20, secret, nullptr, 0, out.data(), 16), 0);

    // Info inside the output, on the stack path and the heap path.
    for (int32_t m : {100, 600}) {
        std::vector<uint8_t> info(static_cast<size_t>(m));
        for (int32_t i = 0; i < m; ++i)
            info[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        std::vector<uint8_t> want(1000), buf(1000);
        ASSERT_EQ(ZHkdf::Expand(ZHashType::Sha256, 32, secret, info.data(), m, want.data(), 1000),
                  1000);
        // With info at offset 50, the second 32-byte block covers bytes 32 to 63 and would
        // overwrite the start of info before the third block is hashed, so info has to be taken
        // aside first.
        memcpy(buf.data() + 50, info.data(), info.size());
        ASSERT_EQ(
            ZHkdf::Expand(ZHashType::Sha256, 32, secret, buf.data() + 50, m, buf.data(), 1000),
            1000);
        EXPECT_EQ(want, buf) << m;
    }

    uint8_t prk[48];
    // A non-zero fill, so that the zeros must be written by the failed calls: first a negative
    // salt length, then null key material with a length of 3.
    memset(prk, 0x55, sizeof prk);
    EXPECT_FALSE(ZHkdf::ExtractSha256(secret, -1, secret, 3, prk));
    EXPECT_EQ(ztest::ToHex(prk, 32), std::string(64, '0'));
    EXPECT_FALSE(ZHkdf::ExtractSha384(secret, 3, nullptr, 3, prk));
    EXPECT_EQ(ztest::ToHex(prk, 48), std::string(96, '0'));
}

} // namespace
