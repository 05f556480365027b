/*
 * Checks AES-GCM sealing and opening against published vectors, against a direct AES computation
 * of the counter blocks and against Python's cryptography package. GcmSeal and GcmOpen wrap the
 * raw pointer interface for byte vectors, and ForEachCpuPath repeats most checks with the
 * accelerated instructions masked off, so that the backends are held to the same bytes. The random
 * tests collect their cases as text while sealing them, then run Python once and compare by
 * position; both lists must therefore be filled in the same order. The failure tests look at what
 * is left in the output and the tag after a refusal.
 */
#include "ZAesGcm.h"
#include "ZAes.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"

#include "ZTestJson.h"
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ztest::FromHex;
using ztest::ToHex;
using Bytes = std::vector<uint8_t>;

// Two independent features give up to four runs: both on, either one masked, both masked. A
// processor that lacks one of them has fewer.
constexpr uint32_t kGcmPaths = ZCpu::kAesNi | ZCpu::kPclmul;

struct GcmSealed {
    bool ok;
    Bytes ct;
    Bytes tag;
};

// The ciphertext is as long as the plaintext and the tag is a full 16 bytes. The result of the
// call is kept in ok and not checked here, so each test decides what a refusal means.
GcmSealed GcmSeal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& pt) {
    GcmSealed s{false, Bytes(pt.size()), Bytes(16)};
    s.ok = ZAesGcm::Seal(key.data(), (int32_t)key.size(), iv.data(), (int32_t)iv.size(), aad.data(),
                         (int32_t)aad.size(), pt.data(), (int32_t)pt.size(), s.ct.data(),
                         s.tag.data());
    return s;
}

bool GcmOpen(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& ct, const Bytes& tag,
             Bytes* pt) {
    // Filled with 0xcc first, so a refusal that zeroes the output can be told from one that never
    // touched it.
    pt->assign(ct.size(), 0xcc);
    return ZAesGcm::Open(key.data(), (int32_t)key.size(), iv.data(), (int32_t)iv.size(), aad.data(),
                         (int32_t)aad.size(), ct.data(), (int32_t)ct.size(), tag.data(),
                         pt->data());
}

// Wycheproof: every group on every AES and GHASH backend combination. The
// empty-IV cases must be refused.
TEST(ZAesGcm, Wycheproof) {
    nlohmann::json doc = ztest::LoadJson(ztest::TestDataPath("wycheproof/aes_gcm_test.json"));
    ASSERT_TRUE(doc.is_object());
    ztest::ForEachCpuPath(kGcmPaths, [&](const std::string& path) {
        for (const auto& group : doc["testGroups"]) {
            // A fatal failure leaves only this lambda, so the remaining paths still run.
            ASSERT_EQ(group["tagSize"].get<int>(), 128);
            for (const auto& t : group["tests"]) {
                Bytes key = FromHex(t["key"]), iv = FromHex(t["iv"]), aad = FromHex(t["aad"]);
                Bytes msg = FromHex(t["msg"]), ct = FromHex(t["ct"]), tag = FromHex(t["tag"]);
                bool valid = t["result"] == "valid";
                std::string where = path + " tcId " + std::to_string(t["tcId"].get<int>());
                Bytes pt;
                bool opened = GcmOpen(key, iv, aad, ct, tag, &pt);
                EXPECT_EQ(opened, valid) << where;
                if (valid) {
                    EXPECT_EQ(pt, msg) << where;
                    GcmSealed s = GcmSeal(key, iv, aad, msg);
                    EXPECT_TRUE(s.ok) << where;
                    EXPECT_EQ(s.ct, ct) << where;
                    EXPECT_EQ(s.tag, tag) << where;
                } else {
                    // After a refusal the whole output must be zero, so that no unauthenticated
                    // plaintext reaches the caller.
                    EXPECT_EQ(pt, Bytes(ct.size(), 0)) << where;
                }
            }
        }
    });
}

// NIST CAVP GCM files, one test per file. Tags shorter than 16 bytes are the
// prefix of ours; open is checked where the file gives a full tag.
class ZAesGcmCavp : public ::testing::TestWithParam<const char*> {};

TEST_P(ZAesGcmCavp, MatchesFile) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/ciphers/AES/GCM/" + GetParam());
    ASSERT_FALSE(records.empty());
    ztest::ForEachCpuPath(kGcmPaths, [&](const std::string& path) {
        for (const auto& r : records) {
            Bytes key = r.Hex("Key"), iv = r.Hex("IV"), aad = r.Hex("AAD"), ct = r.Hex("CT");
            Bytes tag = r.Hex("Tag");
            // The headers are kept sorted by name, so this is the value of the alphabetically
            // first one. It only labels the message, but it needs a record with at least one
            // header in force.
            std::string where = path + " " + r.section.begin()->second + " Count " + r.Get("Count");
            // The marker stands on a line without '=', which the reader stores as a key with an
            // empty value; hence the test for presence and not for a value.
            bool fail = r.Has("FAIL");
            // Open takes no tag length and reads 16 bytes, so records with shorter tags are
            // checked by sealing only.
            if (tag.size() == 16) {
                Bytes pt;
                ASSERT_EQ(GcmOpen(key, iv, aad, ct, tag, &pt), !fail) << where;
                if (!fail) {
                    EXPECT_EQ(ToHex(pt), r.Get("PT")) << where;
                }
            }
            // The tag of such a record does not belong to its data, so sealing has nothing to
            // reproduce.
            if (fail) continue;
            GcmSealed s = GcmSeal(key, iv, aad, r.Hex("PT"));
            ASSERT_TRUE(s.ok) << where;
            EXPECT_EQ(s.ct, ct) << where;
            // With a 4-byte tag in the file, only the first 4 of our 16 bytes are compared.
            EXPECT_EQ(Bytes(s.tag.begin(), s.tag.begin() + (long)tag.size()), tag) << where;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Files, ZAesGcmCavp,
                         ::testing::Values("gcmEncryptExtIV128.rsp", "gcmEncryptExtIV192.rsp",
                                           "gcmEncryptExtIV256.rsp", "gcmDecrypt128.rsp",
                                           "gcmDecrypt192.rsp", "gcmDecrypt256.rsp"),
                         [](const auto& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // "gcm" prefix and the ".rsp" ending are cut: "gcmDecrypt128.rsp" has
                             // 17 characters, and 10 of them from position 3 give "Decrypt128".
                             std::string n = p.param;
                             return n.substr(3, n.size() - 7);
                         });

// With a 12-byte IV the data starts at counter 2, and an empty message with
// no additional data is tagged with E(K, J0) alone.
TEST(ZAesGcm, CounterLayout) {
    // An all-zero plaintext makes the ciphertext equal to the key stream, which the test computes
    // by itself with single AES blocks.
    Bytes key(16, 0x42), iv = FromHex("cafebabefacedbaddecaf888"), pt(20, 0x00);
    ztest::ForEachCpuPath(kGcmPaths, [&](const std::string& path) {
        ZAes aes;
        ASSERT_TRUE(aes.SetKey(key.data(), 16));
        uint8_t block[16], ks[16];
        // A counter block is the 12-byte IV followed by a 32-bit big-endian counter, so a value
        // below 256 only needs the last byte.
        memcpy(block, iv.data(), 12);
        block[12] = block[13] = block[14] = 0;
        block[15] = 2;
        aes.EncryptBlock(block, ks);
        GcmSealed s = GcmSeal(key, iv, {}, pt);
        EXPECT_EQ(ToHex(s.ct.data(), 16), ToHex(ks, 16)) << path;

        block[15] = 1;
        aes.EncryptBlock(block, ks);
        // With no data at all GHASH comes to zero, and the encrypted first counter block shows
        // through as the tag.
        GcmSealed empty = GcmSeal(key, iv, {}, {});
        EXPECT_TRUE(empty.ok);
        EXPECT_EQ(ToHex(empty.tag), ToHex(ks, 16)) << path;
        uint8_t tag[16];
        // Null pointers are accepted where the length is 0; the 128-bit shortcuts must give the
        // same tag as the general call.
        EXPECT_TRUE(ZAesGcm::Seal128(key.data(), iv.data(), nullptr, 0, nullptr, 0, nullptr, tag));
        EXPECT_EQ(ToHex(tag, 16), ToHex(ks, 16)) << path;
        EXPECT_TRUE(ZAesGcm::Open128(key.data(), iv.data(), nullptr, 0, nullptr, 0, tag, nullptr));
    });
}

// The carry-less and the portable GHASH agree on additional data around the
// four-block grouping (the TLS sizes 5 and 13 among them).
TEST(ZAesGcm, BackendsAgreeOnAadLengths) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    Bytes key(32), iv(12), aad(65), pt(100);
    for (auto* v : {&key, &iv, &aad, &pt})
        for (auto& b : *v)
            b = (uint8_t)rng();
    // Four blocks are 64 bytes: 63, 64 and 65 end just before, on and just after a group, and 16
    // and 17 do the same for one block.
    for (int32_t aadLen : {5, 13, 16, 17, 63, 64, 65}) {
        for (int32_t ptLen : {0, 1, 16, 64, 100}) {
            Bytes a(aad.begin(), aad.begin() + aadLen), p(pt.begin(), pt.begin() + ptLen);
            std::string first;
            ztest::ForEachCpuPath(kGcmPaths, [&](const std::string& path) {
                GcmSealed s = GcmSeal(key, iv, a, p);
                std::string got = ToHex(s.ct) + "/" + ToHex(s.tag);
                // The first path run sets the reference. The text is never empty after that,
                // because it holds the tag even when there is no ciphertext.
                if (first.empty()) first = got;
                EXPECT_EQ(got, first) << path << " aad " << aadLen << " pt " << ptLen;
            });
        }
    }
}

class ZAesGcmFailures : public ::testing::Test {
protected:
    // The calls below repeat these sizes as the literals 16, 12, 13 and 40, so both have to change
    // together. 40 bytes are two blocks and a half, which brings in a partial block.
    Bytes key = Bytes(16, 1), iv = Bytes(12, 2), aad = Bytes(13, 3), pt = Bytes(40, 4);
};

// Each call spoils one argument of an otherwise valid set, so the refusal can be traced to it. A
// refusal must also zero the tag, so that a caller who ignores the result does not send a stale
// one.
TEST_F(ZAesGcmFailures, SealRefusals) {
    uint8_t out[64], tag[16];
    auto seal = [&](const uint8_t* k, int32_t kl, const uint8_t* i, int32_t il, const uint8_t* a,
                    int32_t al, const uint8_t* p, int32_t pl, uint8_t* o) {
        // Refilled before each call, so that a zero tag was written by this call and not left by
        // the one before.
        memset(tag, 0xee, 16);
        return ZAesGcm::Seal(k, kl, i, il, a, al, p, pl, o, tag);
    };
    const Bytes zeroTag(16, 0);
    auto tagIsZero = [&] { return Bytes(tag, tag + 16) == zeroTag; };

    // Called directly because the lambda always passes its own tag buffer.
    EXPECT_FALSE(
        ZAesGcm::Seal(key.data(), 16, iv.data(), 12, aad.data(), 13, pt.data(), 40, out, nullptr));
    EXPECT_FALSE(seal(key.data(), 16, iv.data(), 0, aad.data(), 13, pt.data(), 40, out));
    EXPECT_TRUE(tagIsZero()) << "IV length 0";
    EXPECT_FALSE(seal(key.data(), 20, iv.data(), 12, aad.data(), 13, pt.data(), 40, out));
    EXPECT_TRUE(tagIsZero()) << "key length 20";
    EXPECT_FALSE(seal(nullptr, 16, iv.data(), 12, aad.data(), 13, pt.data(), 40, out));
    EXPECT_TRUE(tagIsZero()) << "null key";
    EXPECT_FALSE(seal(key.data(), 16, iv.data(), 12, nullptr, 13, pt.data(), 40, out));
    EXPECT_TRUE(tagIsZero()) << "null aad";
    EXPECT_FALSE(seal(key.data(), 16, iv.data(), 12, aad.data(), -1, pt.data(), 40, out));
    EXPECT_TRUE(tagIsZero()) << "negative aad length";
    EXPECT_FALSE(seal(key.data(), 16, iv.data(), 12, aad.data(), 13, nullptr, 40, out));
    EXPECT_TRUE(tagIsZero()) << "null plaintext";

    // Output one byte after the input: refused, nothing written.
    uint8_t buf[48];
    memset(buf, 0x77, sizeof buf);
    EXPECT_FALSE(seal(key.data(), 16, iv.data(), 12, aad.data(), 13, buf, 40, buf + 1));
    EXPECT_TRUE(tagIsZero());
    // The tag is cleared but the buffer is not, since zeroing the output here would destroy the
    // caller's plaintext.
    EXPECT_EQ(Bytes(buf, buf + 48), Bytes(48, 0x77));
    // Output over the key.
    uint8_t mixed[64] = {};
    // The key takes bytes 0 to 15 and the output bytes 8 to 47, so they share bytes 8 to 15.
    EXPECT_FALSE(seal(mixed, 16, iv.data(), 12, aad.data(), 13, pt.data(), 40, mixed + 8));
    EXPECT_TRUE(tagIsZero());
}

TEST_F(ZAesGcmFailures, OpenZeroesOnBadTag) {
    ztest::ForEachCpuPath(kGcmPaths, [&](const std::string& path) {
        GcmSealed s = GcmSeal(key, iv, aad, pt);
        // Flips one bit at the start, middle and end of the tag, so a comparison that skips bytes
        // is noticed. Bit 127 is the top bit of byte 15: 127 / 8 = 15 and 127 % 8 = 7.
        for (int bit : {0, 7, 64, 127}) {
            Bytes tag = s.tag;
            tag[bit / 8] ^= (uint8_t)(1 << (bit % 8));
            Bytes out;
            EXPECT_FALSE(GcmOpen(key, iv, aad, s.ct, tag, &out)) << path;
            EXPECT_EQ(out, Bytes(pt.size(), 0)) << path << " bit " << bit;
            // In place, the ciphertext is lost.
            Bytes buf = s.ct;
            // Using exactly the same buffer for input and output is allowed, unlike a shifted
            // overlap. The price is that a bad tag wipes the ciphertext along with the output.
            EXPECT_FALSE(ZAesGcm::Open(key.data(), 16, iv.data(), 12, aad.data(), 13, buf.data(),
                                       (int32_t)buf.size(), tag.data(), buf.data()));
            EXPECT_EQ(buf, Bytes(pt.size(), 0)) << path;
        }
        // The counterpart with the right tag: in-place opening has to yield the plaintext, so the
        // refusal above is due to the tag and not to the shared buffer.
        Bytes buf = s.ct;
        EXPECT_TRUE(ZAesGcm::Open(key.data(), 16, iv.data(), 12, aad.data(), 13, buf.data(),
                                  (int32_t)buf.size(), s.tag.data(), buf.data()));
        EXPECT_EQ(buf, pt) << path;
    });
}

// The state of the output after a refusal depends on the cause: it is zeroed for a bad key or IV
// length and for an overlap with the tag, but left alone when zeroing would overwrite the
// ciphertext.
TEST_F(ZAesGcmFailures, OpenRefusals) {
    GcmSealed s = GcmSeal(key, iv, aad, pt);
    Bytes out;
    Bytes badKey(20, 1);
    // GcmOpen fills the output with 0xcc beforehand, so the zeros below come from the refusal.
    EXPECT_FALSE(GcmOpen(badKey, iv, aad, s.ct, s.tag, &out));
    EXPECT_EQ(out, Bytes(pt.size(), 0)) << "key length 20";
    EXPECT_FALSE(GcmOpen(key, {}, aad, s.ct, s.tag, &out));
    EXPECT_EQ(out, Bytes(pt.size(), 0)) << "empty IV";
    EXPECT_FALSE(ZAesGcm::Open(key.data(), 16, iv.data(), 12, aad.data(), 13, s.ct.data(), 40,
                               s.tag.data(), nullptr));
    // Output overlapping the ciphertext one byte on: refused and left alone.
    Bytes buf(48, 0);
    memcpy(buf.data(), s.ct.data(), 40);
    Bytes before = buf;
    EXPECT_FALSE(ZAesGcm::Open(key.data(), 16, iv.data(), 12, aad.data(), 13, buf.data(), 40,
                               s.tag.data(), buf.data() + 1));
    EXPECT_EQ(buf, before);
    // Output over the tag only: refused and zeroed.
    uint8_t area[56];
    memcpy(area, s.tag.data(), 16);
    EXPECT_FALSE(ZAesGcm::Open(key.data(), 16, iv.data(), 12, aad.data(), 13, s.ct.data(), 40, area,
                               area + 8));
    EXPECT_EQ(Bytes(area + 8, area + 48), Bytes(40, 0));
}

// One line per case: key, IV, additional data and plaintext in hex (each
// ending in '-' so empty fields survive the split).
void AppendCase(std::ostringstream* input, const Bytes& key, const Bytes& iv, const Bytes& aad,
                const Bytes& pt) {
    *input << ToHex(key) << " " << ToHex(iv) << " " << ToHex(aad) << "- " << ToHex(pt) << "-\n";
}

// python3's cryptography package (over OpenSSL): ciphertext || tag in hex,
// one line per case of AppendCase.
std::vector<std::string> PythonSeal(const std::string& input) {
    // The fields are split at blanks, so the trailing '-' keeps an empty one in place and is
    // stripped before decoding. The encrypt call returns the ciphertext with the tag appended, the
    // same form as SealOnEveryPath.
    const char* script = R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
for line in sys.stdin:
    k, iv, aad, pt = [bytes.fromhex(x.rstrip('-')) for x in line.split()]
    print(AESGCM(k).encrypt(iv, pt, aad).hex())
)";
    int rc = -1;
    std::string out = ztest::RunPython(script, input, &rc);
    // Not fatal here; after a failed run the callers stop at their own check of the line count.
    EXPECT_EQ(rc, 0);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Seals on every AES and GHASH path, which must agree, and opens the result
// again on each; the agreed ciphertext || tag in hex.
std::string SealOnEveryPath(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& pt) {
    // Empty until the first path has run; from then on it holds at least the 32 digits of the tag.
    std::string first;
    ztest::ForEachCpuPath(kGcmPaths, [&](const std::string& path) {
        GcmSealed s = GcmSeal(key, iv, aad, pt);
        std::string got = ToHex(s.ct) + ToHex(s.tag);
        if (first.empty()) first = got;
        EXPECT_EQ(got, first) << path << " length " << pt.size();
        Bytes opened;
        EXPECT_TRUE(GcmOpen(key, iv, aad, s.ct, s.tag, &opened)) << path << " " << pt.size();
        // Compared as a plain truth value, so a mismatch in a long message prints its length and
        // not the whole buffers.
        EXPECT_TRUE(opened == pt) << path << " length " << pt.size();
    });
    return first;
}

// Differential check against python3's cryptography package on random keys,
// IVs (12 bytes mostly, and 8 to 100 bytes through GHASH), additional data
// and lengths around the block and group boundaries.
TEST(ZAesGcm, MatchesPythonCryptography) {
    // Fixed seed, so the same 51 cases (17 lengths by 3 key sizes) come up in each run.
    std::mt19937 rng(2026);
    std::ostringstream input;
    std::vector<std::string> mine;
    const int32_t lengths[] = {0,  1,  15,  16,  17,  31,  32,  33,  63,
                               64, 65, 127, 128, 129, 255, 256, 1000};
    for (int32_t len : lengths) {
        for (int32_t keyLen : {16, 24, 32}) {
            // Only a 12-byte IV is used directly in the counter block; the other lengths are
            // hashed into it and take a separate path.
            static const size_t kIvLengths[] = {12, 8, 12, 13, 16, 12, 60, 64, 100};
            Bytes key(keyLen), iv(kIvLengths[rng() % 9]), aad(rng() % 70), pt(len);
            for (auto* v : {&key, &iv, &aad, &pt})
                for (auto& b : *v)
                    b = (uint8_t)rng();
            // The case is written out and sealed in the same step, which keeps line i of Python's
            // answer matched to mine[i].
            AppendCase(&input, key, iv, aad, pt);
            mine.push_back(SealOnEveryPath(key, iv, aad, pt));
        }
    }
    std::vector<std::string> theirs = PythonSeal(input.str());
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(theirs.size(), mine.size());
    for (size_t i = 0; i < mine.size(); i++)
        EXPECT_EQ(mine[i], theirs[i]) << "case " << i;
}

// The eight-block GHASH groups and every tail after them: each plaintext
// and additional-data length from 0 to 300 bytes, then long inputs (record
// sized and larger, odd lengths) with AES-128 and AES-256, on every path
// and against python3's cryptography.
TEST(ZAesGcm, EveryLengthAcrossHashGroups) {
    std::mt19937 rng(88);
    std::ostringstream input;
    std::vector<std::string> mine;
    // Seals one random case on every path and queues it for Python. The random bytes are drawn in
    // the order of the calls, so inserting a case changes the data of all later ones.
    auto add = [&](int32_t keyLen, int32_t aadLen, int32_t len) {
        Bytes key(keyLen), iv(12), aad(aadLen), pt(len);
        for (auto* v : {&key, &iv, &aad, &pt})
            for (auto& b : *v)
                b = (uint8_t)rng();
        AppendCase(&input, key, iv, aad, pt);
        mine.push_back(SealOnEveryPath(key, iv, aad, pt));
    };
    // Parity picks the key size and every third length the longer additional data: length 9 runs
    // with a 32-byte key and 13 bytes, length 10 with a 16-byte key and 5. Eight blocks are 128
    // bytes, so 300 spans two groups and a tail of 44.
    for (int32_t len = 0; len <= 300; len++)
        add(len % 2 ? 32 : 16, len % 3 ? 5 : 13, len);
    // The plaintext stays at 37 bytes, two blocks and 5 bytes, so only the hashing of the
    // additional data varies.
    for (int32_t aadLen = 0; aadLen <= 300; aadLen++)
        add(aadLen % 2 ? 16 : 32, aadLen, 37);
    for (int32_t len : {4095, 4096, 4097, 16385, 16401, 65549, 200003})
        for (int32_t keyLen : {16, 32})
            add(keyLen, 5, len);
    // All 616 cases (301 + 301 + 14) go through a single Python run.
    std::vector<std::string> theirs = PythonSeal(input.str());
    ASSERT_EQ(theirs.size(), mine.size());
    for (size_t i = 0; i < mine.size(); i++)
        EXPECT_EQ(mine[i], theirs[i]) << "case " << i;
}

} // namespace
