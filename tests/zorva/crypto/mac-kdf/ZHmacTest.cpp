/*
 * Checks HMAC with RFC and Wycheproof vectors and with Python as a second reference, then its
 * failure results. The vector tests go through Mac, which computes one tag with the streaming
 * context, with a prepared key and, for short messages, in a single block, and reports a failure
 * if they differ. One set of vectors thus covers those routes together, and the set is repeated
 * for the CPU paths. The last test calls the classes directly and fills outputs beforehand, so
 * that zeros prove a write.
 */
#include "ZHmac.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"

#include "ZTestJson.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Picks the classes with the 128-byte block. The range test relies on the SHA-512 family being
// contiguous in ZHashType, with Sha384 first and Sha512_256 last.
bool Is512(ZHashType t) {
    return t >= ZHashType::Sha384 && t <= ZHashType::Sha512_256;
}

// The MAC through every interface that serves the type; they must agree.
Bytes Mac(ZHashType type, const Bytes& key, const Bytes& msg) {
    int32_t kn = static_cast<int32_t>(key.size()), n = static_cast<int32_t>(msg.size());
    // Sized for the longest digest, 64 bytes, and cut to the real length before they are compared.
    Bytes streamed(64), viaKey(64), shortMac(64);
    int32_t d;
    if (!Is512(type)) {
        ZHmacKey k;
        EXPECT_TRUE(ZHmacKey::Set(&k, type, key.data(), kn));
        d = k.digestLength;
        ZHmac ctx;
        ZHmac::Init(&ctx, type, key.data(), kn);
        // Pieces grow as 1, 3, 7, 15, 31 and so on, so updates end at uneven places and cross
        // block edges. The step adds the old piece to at before enlarging it; swapped, bytes would
        // be skipped. The last piece is cut to what is left, and an empty message makes no update.
        for (size_t at = 0, piece = 1; at < msg.size(); at += piece, piece = piece * 2 + 1)
            ZHmac::Update(&ctx, msg.data() + at,
                          static_cast<int32_t>(std::min(piece, msg.size() - at)));
        ZHmac::Final(&ctx, type, streamed.data(), d);
        // Final wiped the context, so the prepared key has to load it again before the next
        // update.
        EXPECT_TRUE(ZHmac::StartWithKey(&ctx, &k));
        ZHmac::Update(&ctx, msg.data(), n);
        ZHmac::Final(&ctx, type, viaKey.data(), d);
        // A message fits the single final block if 9 bytes remain for padding and length: 64 - 9 =
        // 55. The 128-byte block needs 17, so its limit is 128 - 17 = 111.
        if (n <= 55) ZHmacKey::MacShort(&k, msg.data(), n, shortMac.data());
        ZHmacKey::Wipe(&k);
    } else {
        ZHmac512Key k;
        EXPECT_TRUE(ZHmac512Key::Set(&k, type, key.data(), kn));
        d = k.digestLength;
        ZHmac512 ctx;
        ZHmac512::Init(&ctx, type, key.data(), kn);
        for (size_t at = 0, piece = 1; at < msg.size(); at += piece, piece = piece * 2 + 1)
            ZHmac512::Update(&ctx, msg.data() + at,
                             static_cast<int32_t>(std::min(piece, msg.size() - at)));
        ZHmac512::Final(&ctx, type, streamed.data(), d);
        EXPECT_TRUE(ZHmac512::StartWithKey(&ctx, &k));
        ZHmac512::Update(&ctx, msg.data(), n);
        ZHmac512::Final(&ctx, type, viaKey.data(), d);
        if (n <= 111) ZHmac512Key::MacShort(&k, msg.data(), n, shortMac.data());
        ZHmac512Key::Wipe(&k);
    }
    streamed.resize(static_cast<size_t>(d));
    viaKey.resize(static_cast<size_t>(d));
    EXPECT_EQ(ztest::ToHex(viaKey), ztest::ToHex(streamed));
    if (n <= (Is512(type) ? 111 : 55)) {
        shortMac.resize(static_cast<size_t>(d));
        EXPECT_EQ(ztest::ToHex(shortMac), ztest::ToHex(streamed));
    }
    Bytes oneShot(static_cast<size_t>(d));
    if (type == ZHashType::Md5) ZHmac::Md5(key.data(), kn, msg.data(), n, oneShot.data());
    if (type == ZHashType::Sha256) ZHmac::Sha256(key.data(), kn, msg.data(), n, oneShot.data());
    if (type == ZHashType::Sha384) ZHmac::Sha384(key.data(), kn, msg.data(), n, oneShot.data());
    if (type == ZHashType::Md5 || type == ZHashType::Sha256 || type == ZHashType::Sha384) {
        EXPECT_EQ(ztest::ToHex(oneShot), ztest::ToHex(streamed));
    }
    return streamed;
}

struct RfcFile {
    const char* file;
    ZHashType type;
};

// GoogleTest finds this by argument type and prints the file name for a parameter instead of its
// raw bytes.
void PrintTo(const RfcFile& f, std::ostream* os) {
    *os << f.file;
}

class HmacRfc : public ::testing::TestWithParam<RfcFile> {};

// RFC 2202 and RFC 4231, including keys longer than the block.
TEST_P(HmacRfc, MatchesVectors) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/HMAC/" + GetParam().file);
    ASSERT_GE(records.size(), 6u);
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        for (const auto& r : records)
            EXPECT_EQ(ztest::ToHex(Mac(GetParam().type, r.Hex("Key"), r.Hex("Msg"))), r.Get("MD"))
                << path << " key " << r.Get("Key");
    });
}

INSTANTIATE_TEST_SUITE_P(Files, HmacRfc,
                         ::testing::Values(RfcFile{"rfc-2202-md5.txt", ZHashType::Md5},
                                           RfcFile{"rfc-2202-sha1.txt", ZHashType::Sha1},
                                           RfcFile{"rfc-4231-sha224.txt", ZHashType::Sha224},
                                           RfcFile{"rfc-4231-sha256.txt", ZHashType::Sha256},
                                           RfcFile{"rfc-4231-sha384.txt", ZHashType::Sha384},
                                           RfcFile{"rfc-4231-sha512.txt", ZHashType::Sha512}),
                         [](const auto& p) {
                             std::string s = p.param.file;
                             // Drops "rfc-" and ".txt": the 16 characters of rfc-2202-md5.txt
                             // leave 8, 2202-md5. The hyphen then becomes an underscore, because
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names.
                             s = s.substr(4, s.size() - 8);
                             for (char& c : s)
                                 if (c == '-') c = '_';
                             return s;
                         });

class HmacWycheproof : public ::testing::TestWithParam<RfcFile> {};

// Tags may be truncated; invalid cases carry modified tags that must not match.
TEST_P(HmacWycheproof, MatchesVectors) {
    nlohmann::json doc =
        ztest::LoadJson(ztest::TestDataPath(std::string("wycheproof/") + GetParam().file));
    ASSERT_FALSE(doc.is_null());
    size_t count = 0;
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        for (const auto& group : doc["testGroups"]) {
            // tagSize counts bits, so 128 means that the first 16 bytes of the MAC are compared.
            size_t tagBytes = group["tagSize"].get<size_t>() / 8;
            for (const auto& t : group["tests"]) {
                Bytes mac =
                    Mac(GetParam().type, ztest::FromHex(t["key"]), ztest::FromHex(t["msg"]));
                mac.resize(std::min(tagBytes, mac.size()));
                bool match = ztest::ToHex(mac) == t["tag"].get<std::string>();
                // Compares in both directions: a valid tag that differs and an invalid tag that
                // matches are both failures.
                EXPECT_EQ(match, t["result"] == "valid") << path << " tcId " << t["tcId"];
                ++count;
            }
        }
    });
    EXPECT_GT(count, 50u);
}

INSTANTIATE_TEST_SUITE_P(Files, HmacWycheproof,
                         ::testing::Values(RfcFile{"hmac_sha1_test.json", ZHashType::Sha1},
                                           RfcFile{"hmac_sha256_test.json", ZHashType::Sha256},
                                           RfcFile{"hmac_sha384_test.json", ZHashType::Sha384},
                                           RfcFile{"hmac_sha512_test.json", ZHashType::Sha512}),
                         [](const auto& p) {
                             std::string s = p.param.file;
                             // Cuts the 10 characters of "_test.json", which leaves a name such as
                             // hmac_sha1.
                             return s.substr(0, s.size() - 10);
                         });

// Block-size keys are used as they are; one byte more and they are hashed.
// Python's hmac module is the reference, as are SHA-512/224 and /256, which
// no published HMAC file covers.
TEST(ZHmac, AgreesWithPythonAroundBlockSizes) {
    const struct {
        ZHashType type;
        const char* name;
        int block;
    } kinds[] = {{ZHashType::Md5, "md5", 64},
                 {ZHashType::Sha1, "sha1", 64},
                 {ZHashType::Sha224, "sha224", 64},
                 {ZHashType::Sha256, "sha256", 64},
                 {ZHashType::Sha384, "sha384", 128},
                 {ZHashType::Sha512, "sha512", 128},
                 {ZHashType::Sha512_224, "sha512_224", 128},
                 {ZHashType::Sha512_256, "sha512_256", 128}};
    std::string input;
    std::vector<std::tuple<ZHashType, Bytes, Bytes>> cases;
    uint32_t seed = 1;
    // A fixed seed and wrapping 32-bit arithmetic give the same keys and messages in each run. A
    // call advances seed and returns its bits 16 to 23.
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (const auto& k : kinds) {
        // For a 64-byte block the keys are 0, 1, 63, 64, 65 and 131 bytes long, and the messages
        // 0, 55, 56, 63, 64, 65 and 199. The lengths 55 and 56 lie on either side of the
        // single-block limit in Mac.
        for (int keyLen : {0, 1, k.block - 1, k.block, k.block + 1, 2 * k.block + 3}) {
            for (int msgLen : {0, k.block - 9, k.block - 8, k.block - 1, k.block, k.block + 1,
                               3 * k.block + 7}) {
                Bytes key(keyLen), msg(msgLen);
                for (auto& b : key)
                    b = next();
                for (auto& b : msg)
                    b = next();
                cases.emplace_back(k.type, key, msg);
                // A dash stands for an empty value, since split() in the script would drop an
                // empty field and the line would no longer unpack into three parts.
                input += std::string(k.name) + " " + (key.empty() ? "-" : ztest::ToHex(key)) + " " +
                         (msg.empty() ? "-" : ztest::ToHex(msg)) + "\n";
            }
        }
    }
    int rc = -1;
    std::string out = ztest::RunPython(
        "import sys, hmac, hashlib\n"
        "for line in sys.stdin:\n"
        "    name, k, m = line.split()\n"
        "    k = b'' if k == '-' else bytes.fromhex(k)\n"
        "    m = b'' if m == '-' else bytes.fromhex(m)\n"
        "    print(hmac.new(k, m, lambda d=b'': hashlib.new(name, d)).hexdigest())\n",
        input, &rc);
    ASSERT_EQ(rc, 0);
    // Python runs once; its output is read afresh for each path, line by line in the order of
    // cases.
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        std::istringstream again(out);
        for (const auto& [type, key, msg] : cases) {
            std::string want;
            ASSERT_TRUE(static_cast<bool>(std::getline(again, want)));
            EXPECT_EQ(ztest::ToHex(Mac(type, key, msg)), want)
                << path << " type " << int(type) << " key " << key.size() << " msg " << msg.size();
        }
    });
}

TEST(ZHmac, FailuresZeroFillAndLeaveContextsInvalid) {
    const uint8_t key[3] = {1, 2, 3};
    uint8_t out[64];
    ZHmac ctx;

    ZHmac::Init(&ctx, ZHashType::Sha256, key, 3);
    memset(out, 0x55, sizeof out);
    ZHmac::Final(&ctx, ZHashType::Sha1, out, 20); // type mismatch
    EXPECT_EQ(ztest::ToHex(out, 20), std::string(40, '0'));
    EXPECT_EQ(ctx.type, ZHashType::None);

    ZHmac::Init(&ctx, ZHashType::Sha256, key, 3);
    // A negative length spoils the context, so the Final that follows gives zeros and not the MAC
    // of the data so far.
    ZHmac::Update(&ctx, key, -1);
    memset(out, 0x55, sizeof out);
    ZHmac::FinalSha256(&ctx, out);
    EXPECT_EQ(ztest::ToHex(out, 32), std::string(64, '0'));

    // A finished context is wiped and cannot produce another MAC of any type.
    ZHmac::Init(&ctx, ZHashType::Md5, key, 3);
    ZHmac::Final(&ctx, ZHashType::Md5, out, 16);
    EXPECT_EQ(ctx.type, ZHashType::None);
    EXPECT_EQ(ctx.fill, 0);
    EXPECT_EQ(ctx.bitCount, 0u);
    memset(out, 0x55, sizeof out);
    ZHmac::Final(&ctx, ZHashType::Md5, out, 16);
    EXPECT_EQ(ztest::ToHex(out, 16), std::string(32, '0'));

    ZHmacKey k;
    // SHA-384 belongs to ZHmac512Key, so this class refuses it and marks the key as unset.
    EXPECT_FALSE(ZHmacKey::Set(&k, ZHashType::Sha384, key, 3));
    EXPECT_EQ(k.type, ZHashType::None);
    EXPECT_FALSE(ZHmacKey::Set(&k, ZHashType::Sha256, nullptr, 3));
    EXPECT_FALSE(ZHmac::StartWithKey(&ctx, &k));
    EXPECT_TRUE(ZHmacKey::Set(&k, ZHashType::Sha256, nullptr, 0)); // the empty key
    uint8_t msg[112] = {};
    memset(out, 0x55, sizeof out);
    // 56 bytes is one more than the single block can take, and 112 is one more for the larger
    // block below. Both give zeros, with no fallback to streaming.
    ZHmacKey::MacShort(&k, msg, 56, out);
    EXPECT_EQ(ztest::ToHex(out, 32), std::string(64, '0'));

    ZHmac512Key k512;
    ASSERT_TRUE(ZHmac512Key::Set(&k512, ZHashType::Sha512, key, 3));
    memset(out, 0x55, sizeof out);
    ZHmac512Key::MacShort(&k512, msg, 112, out);
    EXPECT_EQ(ztest::ToHex(out, 64), std::string(128, '0'));

    memset(out, 0x55, sizeof out);
    // A negative key length and, below, a null message with a length of 3 both give an output of
    // zeros.
    ZHmac::Sha256(key, -1, msg, 3, out);
    EXPECT_EQ(ztest::ToHex(out, 32), std::string(64, '0'));
    memset(out, 0x55, sizeof out);
    ZHmac::Sha384(key, 3, nullptr, 3, out);
    EXPECT_EQ(ztest::ToHex(out, 48), std::string(96, '0'));
}

} // namespace
