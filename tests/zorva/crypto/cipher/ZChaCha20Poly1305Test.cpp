/*
 * Tests the ChaCha20-Poly1305 Seal and Open calls against published vectors, python3's
 * cryptography package and deliberately bad arguments. AeadSeal and AeadOpen wrap the raw pointer
 * interface and prefill the buffers, so that an output left untouched can be told from one that
 * was zeroed. CheckCase builds on both to run a vector in the two directions, and the vector tests
 * feed it records on the CPU paths named by kAeadPaths. The failure tests mostly call the
 * interface directly, because they need null pointers, negative lengths and overlapping buffers
 * that the wrappers cannot express.
 */
#include "ZChaCha20Poly1305.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"
#include "ZSha256.h"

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

// Covers the features of both vector paths, since a seal or open may depend on either.
constexpr uint32_t kAeadPaths = ZCpu::kSsse3 | ZCpu::kAvx2;

struct AeadSealed {
    Bytes ct;
    Bytes tag;
};

// The tag starts as 0xee bytes, so a Seal that wrote no tag would not pass for one that zeroed it
// on refusal.
AeadSealed AeadSeal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& pt) {
    AeadSealed s{Bytes(pt.size()), Bytes(16, 0xee)};
    ZChaCha20Poly1305::Seal(key.data(), nonce.data(), aad.data(), (int32_t)aad.size(), pt.data(),
                            (int32_t)pt.size(), s.ct.data(), s.tag.data());
    return s;
}

// Fills the output with 0xcc before opening, so the zeros expected after a rejected tag must have
// been written by Open. The result has the length of the ciphertext; the tag is passed separately.
bool AeadOpen(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& ct,
              const Bytes& tag, Bytes* pt) {
    pt->assign(ct.size(), 0xcc);
    return ZChaCha20Poly1305::Open(key.data(), nonce.data(), aad.data(), (int32_t)aad.size(),
                                   ct.data(), (int32_t)ct.size(), tag.data(), pt->data());
}

// Checks one (key, nonce, aad, pt, ct, tag) case both ways; `valid` false
// means the tag must be rejected and the output zeroed.
void CheckCase(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& msg,
               const Bytes& ct, const Bytes& tag, bool valid, const std::string& where) {
    Bytes pt;
    EXPECT_EQ(AeadOpen(key, nonce, aad, ct, tag, &pt), valid) << where;
    // For a rejected case msg is not compared and nothing is sealed, because the vector's tag need
    // not belong to that message.
    if (!valid) {
        EXPECT_EQ(pt, Bytes(ct.size(), 0)) << where;
        return;
    }
    EXPECT_EQ(pt, msg) << where;
    // Sealing is deterministic for a given key and nonce, so a valid vector must be reproduced
    // byte for byte.
    AeadSealed s = AeadSeal(key, nonce, aad, msg);
    EXPECT_EQ(s.ct, ct) << where;
    EXPECT_EQ(s.tag, tag) << where;
}

// Wycheproof on every ChaCha20 and Poly1305 path. Groups with a nonce other
// than 12 bytes cannot be expressed through this interface.
TEST(ZChaCha20Poly1305, Wycheproof) {
    nlohmann::json doc =
        ztest::LoadJson(ztest::TestDataPath("wycheproof/chacha20_poly1305_test.json"));
    ASSERT_TRUE(doc.is_object());
    int checked = 0;
    ztest::ForEachCpuPath(kAeadPaths, [&](const std::string& path) {
        for (const auto& group : doc["testGroups"]) {
            // ivSize is in bits: 96 bits are the 12 bytes this interface takes.
            if (group["ivSize"].get<int>() != 96) continue;
            for (const auto& t : group["tests"]) {
                // A result other than "valid" counts as a case that Open must reject.
                CheckCase(FromHex(t["key"]), FromHex(t["iv"]), FromHex(t["aad"]), FromHex(t["msg"]),
                          FromHex(t["ct"]), FromHex(t["tag"]), t["result"] == "valid",
                          path + " tcId " + std::to_string(t["tcId"].get<int>()));
                checked++;
            }
        }
    });
    // Guards against a pass in which the size filter skipped every group.
    EXPECT_GT(checked, 0);
}

// A vector-file value: hex, or text in double quotes.
Bytes Value(const ztest::RspRecord& r, const std::string& key) {
    const std::string& v = r.Get(key);
    // The quotes are cut off and the text between them is taken as raw bytes, so "abc" in quotes
    // gives 3 bytes and a bare pair of quotes gives none. The size check keeps a lone quote
    // character from forming a reversed range.
    if (v.size() >= 2 && v.front() == '"') return Bytes(v.begin() + 1, v.end() - 1);
    return FromHex(v);
}

// The RFC 7539 example and the padding cases collected from other
// implementations' suites, one test per file.
TEST(ZChaCha20Poly1305, BoringSslVectors) {
    auto records =
        ztest::LoadRsp(ztest::CryptoVectorsDir() + "/ciphers/ChaCha20Poly1305/boringssl.txt");
    ASSERT_FALSE(records.empty());
    ztest::ForEachCpuPath(kAeadPaths, [&](const std::string& path) {
        for (const auto& r : records)
            CheckCase(Value(r, "KEY"), Value(r, "NONCE"), Value(r, "AD"), Value(r, "IN"),
                      Value(r, "CT"), Value(r, "TAG"), true, path + " COUNT " + r.Get("COUNT"));
    });
}

TEST(ZChaCha20Poly1305, OpenSslVectors) {
    auto records =
        ztest::LoadRsp(ztest::CryptoVectorsDir() + "/ciphers/ChaCha20Poly1305/openssl.txt");
    ASSERT_FALSE(records.empty());
    ztest::ForEachCpuPath(kAeadPaths, [&](const std::string& path) {
        // The mere presence of a Result field marks a record that must fail; its value is not
        // read.
        for (const auto& r : records)
            CheckCase(r.Hex("Key"), r.Hex("IV"), r.Hex("AAD"), r.Hex("Plaintext"),
                      r.Hex("Ciphertext"), r.Hex("Tag"), !r.Has("Result"),
                      path + " COUNT " + r.Get("COUNT"));
    });
}

class ZChaCha20Poly1305Failures : public ::testing::Test {
protected:
    // The tests below pass the lengths 5 and 300 as literals, so a change to aad or pt here has to
    // be made there too. At 300 bytes the message runs past four 64-byte blocks and ends in a
    // partial one.
    Bytes key = Bytes(32, 1), nonce = Bytes(12, 2), aad = Bytes(5, 3), pt = Bytes(300, 4);
};

TEST_F(ZChaCha20Poly1305Failures, OpenZeroesOnBadTag) {
    ztest::ForEachCpuPath(kAeadPaths, [&](const std::string& path) {
        AeadSealed s = AeadSeal(key, nonce, aad, pt);
        // These bits fall in the first, second and last tag bytes: bit 9 is byte 1 with mask 0x02,
        // and bit 127 is byte 15 with mask 0x80. A comparison that skipped an end of the tag would
        // show up here.
        for (int bit : {0, 9, 127}) {
            Bytes tag = s.tag;
            tag[bit / 8] ^= (uint8_t)(1 << (bit % 8));
            Bytes out;
            EXPECT_FALSE(AeadOpen(key, nonce, aad, s.ct, tag, &out)) << path;
            EXPECT_EQ(out, Bytes(pt.size(), 0)) << path;
            // In place, the ciphertext is lost on failure as well: the shared buffer must end up
            // zero, holding neither the input nor unverified plaintext.
            Bytes buf = s.ct;
            EXPECT_FALSE(ZChaCha20Poly1305::Open(key.data(), nonce.data(), aad.data(), 5,
                                                 buf.data(), 300, tag.data(), buf.data()));
            EXPECT_EQ(buf, Bytes(pt.size(), 0)) << path << " in place";
        }
        // The in-place success case shows that the failures above come from the tag and not from
        // the shared buffer.
        Bytes buf = s.ct;
        EXPECT_TRUE(ZChaCha20Poly1305::Open(key.data(), nonce.data(), aad.data(), 5, buf.data(),
                                            300, s.tag.data(), buf.data()));
        EXPECT_EQ(buf, pt) << path;
    });
    // Length 0 with the right tag: true, and `out` untouched.
    AeadSealed empty = AeadSeal(key, nonce, aad, {});
    uint8_t untouched = 0x5a;
    EXPECT_TRUE(ZChaCha20Poly1305::Open(key.data(), nonce.data(), aad.data(), 5, nullptr, 0,
                                        empty.tag.data(), &untouched));
    EXPECT_EQ(untouched, 0x5a);
}

TEST_F(ZChaCha20Poly1305Failures, SealRefusals) {
    uint8_t tag[16];
    // Reads the current contents of tag on each call. The cases below refill tag with 0xee first,
    // so zeros left by one refusal cannot satisfy the next check.
    auto tagIsZero = [&] { return Bytes(tag, tag + 16) == Bytes(16, 0); };
    Bytes out(300);
    memset(tag, 0xee, 16);
    ZChaCha20Poly1305::Seal(nullptr, nonce.data(), aad.data(), 5, pt.data(), 300, out.data(), tag);
    EXPECT_TRUE(tagIsZero()) << "null key";
    memset(tag, 0xee, 16);
    ZChaCha20Poly1305::Seal(key.data(), nonce.data(), nullptr, 5, pt.data(), 300, out.data(), tag);
    EXPECT_TRUE(tagIsZero()) << "null aad";
    memset(tag, 0xee, 16);
    ZChaCha20Poly1305::Seal(key.data(), nonce.data(), aad.data(), 5, pt.data(), -3, out.data(),
                            tag);
    EXPECT_TRUE(tagIsZero()) << "negative length";
    // Output one byte after the input: refused, nothing written.
    Bytes buf(301, 0x77);
    memset(tag, 0xee, 16);
    // The 301-byte buffer holds the 300-byte output even when shifted by one, so the refusal is
    // due to the overlap. The tag lies elsewhere and is still zeroed.
    ZChaCha20Poly1305::Seal(key.data(), nonce.data(), aad.data(), 5, buf.data(), 300,
                            buf.data() + 1, tag);
    EXPECT_TRUE(tagIsZero());
    EXPECT_EQ(buf, Bytes(301, 0x77));
    // Output over the nonce.
    uint8_t area[320] = {};
    memset(tag, 0xee, 16);
    // The nonce takes bytes 0 to 11 of area and the output would take 4 to 303, so they share
    // bytes 4 to 11.
    ZChaCha20Poly1305::Seal(key.data(), area, aad.data(), 5, pt.data(), 300, area + 4, tag);
    EXPECT_TRUE(tagIsZero());
    // A null tag pointer: nothing at all is written.
    out.assign(300, 0x33);
    ZChaCha20Poly1305::Seal(key.data(), nonce.data(), aad.data(), 5, pt.data(), 300, out.data(),
                            nullptr);
    EXPECT_EQ(out, Bytes(300, 0x33));
}

TEST_F(ZChaCha20Poly1305Failures, OpenRefusals) {
    AeadSealed s = AeadSeal(key, nonce, aad, pt);
    Bytes out(300, 0x11);
    // With a null key the output is still zeroed, as it is after a bad tag.
    EXPECT_FALSE(ZChaCha20Poly1305::Open(nullptr, nonce.data(), aad.data(), 5, s.ct.data(), 300,
                                         s.tag.data(), out.data()));
    EXPECT_EQ(out, Bytes(300, 0));
    EXPECT_FALSE(ZChaCha20Poly1305::Open(key.data(), nonce.data(), aad.data(), 5, s.ct.data(), 300,
                                         s.tag.data(), nullptr));
    Bytes buf(301, 0);
    memcpy(buf.data(), s.ct.data(), 300);
    Bytes before = buf;
    // Here the output must not be zeroed, unlike in the null-key case: it overlaps the ciphertext,
    // so clearing it would destroy the caller's input.
    EXPECT_FALSE(ZChaCha20Poly1305::Open(key.data(), nonce.data(), aad.data(), 5, buf.data(), 300,
                                         s.tag.data(), buf.data() + 1));
    EXPECT_EQ(buf, before) << "overlapping output must be left alone";
}

// Differential check against python3's cryptography package on random keys,
// nonces, additional data and lengths at the path and block boundaries.
TEST(ZChaCha20Poly1305, MatchesPythonCryptography) {
    std::mt19937 rng(8439);
    std::ostringstream input;
    // Holds one result per input line, in the same order, because the script's answers are matched
    // to them by position.
    std::vector<std::string> mine;
    for (int32_t len :
         {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 512, 513, 2000}) {
        Bytes key(32), nonce(12), aad(rng() % 40), pt(len);
        for (auto* v : {&key, &nonce, &aad, &pt})
            for (auto& b : *v)
                b = (uint8_t)rng();
        // The trailing dashes keep the additional data and plaintext visible as fields when they
        // are empty. Python's split() would otherwise drop them and yield fewer than four values;
        // the script strips the dashes again.
        input << ToHex(key) << " " << ToHex(nonce) << " " << ToHex(aad) << "- " << ToHex(pt)
              << "-\n";
        std::string first;
        ztest::ForEachCpuPath(kAeadPaths, [&](const std::string& path) {
            AeadSealed s = AeadSeal(key, nonce, aad, pt);
            // Ciphertext followed by tag is the layout that the Python encrypt call returns.
            std::string got = ToHex(s.ct) + ToHex(s.tag);
            if (first.empty()) first = got;
            EXPECT_EQ(got, first) << path;
        });
        mine.push_back(first);
    }
    const char* script = R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
for line in sys.stdin:
    k, n, aad, pt = [bytes.fromhex(x.rstrip('-')) for x in line.split()]
    print(ChaCha20Poly1305(k).encrypt(n, pt, aad).hex())
)";
    // Starts at a failing value, so rc has to be set to 0 before the output is trusted.
    int rc = -1;
    std::string out = ztest::RunPython(script, input.str(), &rc);
    ASSERT_EQ(rc, 0);
    std::istringstream lines(out);
    std::string line;
    for (const std::string& expect : mine) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(expect, line);
    }
}

// Every length from 0 to past 16 KiB against python3's cryptography: the
// one-pass path's chunk and tail boundaries, with additional data of 0 to
// 19 bytes. The nonce starts with the length so every case has its own
// keystream; only a digest of ciphertext and tag crosses the pipe. Each
// ciphertext also opens back, for some lengths in place and sealed again in
// place, and a flipped tag bit is refused with the output zeroed.
TEST(ZChaCha20Poly1305, MatchesPythonCryptographyAtEveryLength) {
    // 16 KiB plus 17 bytes, so the run goes past 16384 by one whole 16-byte block and one more
    // byte.
    constexpr int32_t kMaxLength = 16401;
    std::mt19937 rng(7905);
    Bytes key(32), nonce(12), aad(19), data(kMaxLength);
    for (auto* v : {&key, &nonce, &aad, &data})
        for (auto& b : *v)
            b = (uint8_t)rng();
    const char* script = R"(
import hashlib, sys
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
k, n0, aad, data, top = sys.stdin.read().split()
k, n0, aad, data = [bytes.fromhex(x) for x in (k, n0, aad, data)]
c = ChaCha20Poly1305(k)
for n in range(int(top) + 1):
    nonce = n.to_bytes(4, 'little') + n0[4:]
    print(hashlib.sha256(c.encrypt(nonce, data[:n], aad[:n % 20])).hexdigest())
)";
    int rc = -1;
    std::string out = ztest::RunPython(script,
                                       ToHex(key) + " " + ToHex(nonce) + " " + ToHex(aad) + " " +
                                           ToHex(data) + " " + std::to_string(kMaxLength) + "\n",
                                       &rc);
    ASSERT_EQ(rc, 0);
    std::istringstream lines(out);
    std::string line;
    for (int32_t n = 0; n <= kMaxLength; n++) {
        // Little-endian, to match to_bytes(4, 'little') in the script: n = 300 gives the bytes 2c
        // 01 00 00. The last eight nonce bytes stay as drawn.
        for (int i = 0; i < 4; i++)
            nonce[i] = (uint8_t)(n >> (8 * i));
        // The additional data length cycles through 0 to 19 just as aad[:n % 20] does in the
        // script; the two must change together.
        const Bytes a(aad.begin(), aad.begin() + n % 20), pt(data.begin(), data.begin() + n);
        AeadSealed s = AeadSeal(key, nonce, a, pt);
        Bytes both = s.ct;
        both.insert(both.end(), s.tag.begin(), s.tag.end());
        uint8_t digest[32];
        ZSha256::Hash(both.data(), (int32_t)both.size(), digest);
        ASSERT_TRUE(std::getline(lines, line));
        ASSERT_EQ(ToHex(digest, 32), line) << "length " << n;
        Bytes opened;
        ASSERT_TRUE(AeadOpen(key, nonce, a, s.ct, s.tag, &opened)) << "length " << n;
        ASSERT_EQ(opened, pt) << "length " << n;
        // 61 shares no factor with 64, so the sampled lengths reach every remainder modulo the
        // 64-byte block while keeping the extra work small.
        if (n % 61 == 0) {
            Bytes buf = s.ct;
            EXPECT_TRUE(ZChaCha20Poly1305::Open(key.data(), nonce.data(), a.data(),
                                                (int32_t)a.size(), buf.data(), n, s.tag.data(),
                                                buf.data()));
            EXPECT_EQ(buf, pt) << "in place, length " << n;
            uint8_t tag[16];
            // buf holds the plaintext again after the in-place open, so sealing it in place must
            // bring back the same ciphertext and tag.
            ZChaCha20Poly1305::Seal(key.data(), nonce.data(), a.data(), (int32_t)a.size(),
                                    buf.data(), n, buf.data(), tag);
            EXPECT_EQ(buf, s.ct) << "sealed in place, length " << n;
            EXPECT_EQ(Bytes(tag, tag + 16), s.tag) << "sealed in place, length " << n;
        }
        if (n % 7 == 1) {
            Bytes tag = s.tag;
            // The flipped position moves with the length: n = 29 changes bit 5 of byte 13.
            tag[n % 16] ^= (uint8_t)(1 << (n % 8));
            EXPECT_FALSE(AeadOpen(key, nonce, a, s.ct, tag, &opened)) << "length " << n;
            EXPECT_EQ(opened, Bytes(pt.size(), 0)) << "length " << n;
        }
    }
}

} // namespace
