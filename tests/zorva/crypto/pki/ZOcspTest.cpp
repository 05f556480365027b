// OCSP responses built by python3 cryptography, checked at a fixed time;
// the statuses of correctly signed ones were also read by `openssl ocsp`.
#include "ZOcsp.h"
#include "ZSha1.h"
#include "ZTestSupport.h"
#include "ZX509.h"

#include "ZTestJson.h"
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

std::string OcspDir() {
    return ztest::SourceDir() + "/tests/zorva/crypto/pki/data/ocsp";
}

// A missing file is recorded as a failure but does not stop the caller, which goes on with an
// empty buffer.
Bytes Read(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(OcspDir() + "/" + name, &s)) << name;
    return Bytes(s.begin(), s.end());
}

// Year, month, day, hour, minute and second in 14 digits. It is fixed so that results do not
// depend on the day the tests run.
const char* const kNow = "20300101000000";

} // namespace

TEST(ZOcsp, CorpusOutcomes) {
    Bytes leaf = Read("leaf.der"), ca = Read("ca.der");
    nlohmann::json cases = ztest::LoadJson(OcspDir() + "/cases.json");
    // Without this an empty case list would skip the loop and pass.
    ASSERT_FALSE(cases.empty());
    const char* names[] = {"good", "revoked", "unknown"};
    for (const auto& c : cases) {
        std::string name = c["name"];
        Bytes r = Read(name + ".der");
        // 99 is no expected result, so an output that the call leaves unwritten shows up as a
        // mismatch.
        int32_t status = 99, step = 99;
        bool ok =
            ZOcsp::VerifyResponse(r.data(), int32_t(r.size()), leaf.data(), int32_t(leaf.size()),
                                  ca.data(), int32_t(ca.size()), kNow, &status, &step);
        EXPECT_EQ(ok, bool(c["ok"])) << name;
        EXPECT_EQ(status, int32_t(c["status"])) << name;
        EXPECT_EQ(step, int32_t(c["step"])) << name;
        // Only some cases record what openssl read. The ok test also guards the array index, since
        // a refused response can leave status at -1.
        if (c.contains("openssl") && ok) {
            EXPECT_EQ(std::string(c["openssl"]), names[status]) << name;
        }
    }
}

TEST(ZOcsp, TimeBoundsAndTampering) {
    Bytes leaf = Read("leaf.der"), ca = Read("ca.der"), r = Read("good.der");
    int32_t status, step;
    auto check = [&](const Bytes& resp, const char* now) {
        return ZOcsp::VerifyResponse(resp.data(), int32_t(resp.size()), leaf.data(),
                                     int32_t(leaf.size()), ca.data(), int32_t(ca.size()), now,
                                     &status, &step);
    };
    // thisUpdate 2026-01-01, nextUpdate 2036-01-01, both inclusive.
    EXPECT_TRUE(check(r, "20260101000000"));
    EXPECT_TRUE(check(r, "20360101000000"));
    // One second outside either bound is enough to fail, and step 4 reports that time was the
    // reason.
    EXPECT_FALSE(check(r, "20251231235959"));
    EXPECT_EQ(step, 4);
    EXPECT_FALSE(check(r, "20360101000001"));
    EXPECT_EQ(step, 4);
    Bytes bad = r;
    bad[bad.size() - 3] ^= 1; // inside the signature
    EXPECT_FALSE(check(bad, kNow));
    // The flipped byte leaves the structure and the times intact, so the failure is reported at
    // the signature, step 5.
    EXPECT_EQ(step, 5);
    Bytes trailing = r;
    // A byte after the end of the response is tolerated, unlike one after a certificate, while a
    // missing byte fails at step 1 and sets status to -1.
    trailing.push_back(0);
    EXPECT_TRUE(check(trailing, kNow));
    Bytes truncated(r.begin(), r.end() - 1);
    EXPECT_FALSE(check(truncated, kNow));
    EXPECT_EQ(step, 1);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(ZOcsp::VerifyResponse(r.data(), 7, leaf.data(), int32_t(leaf.size()), ca.data(),
                                       int32_t(ca.size()), kNow, &status, &step));
    // The outer SEQUENCE and its lengths add up, but the ENUMERATED response status (0a 00) has no
    // content, so there is no value to read.
    Bytes empty = ztest::FromHex("30050a00a00100");
    EXPECT_FALSE(check(empty, kNow));
    EXPECT_EQ(step, 1);
}

TEST(ZOcsp, HashForCertIdAgreesWithHashlib) {
    const std::string data = "issuer name bytes";
    const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
    struct {
        const char* oidHex;
        const char* python;
    } table[] = {{"2b0e03021a", "sha1"},
                 {"608648016503040201", "sha256"},
                 {"608648016503040202", "sha384"},
                 {"608648016503040203", "sha512"}};
    // The identifiers are bare content bytes without tag and length. The returned n is the digest
    // size and decides how much of the 64-byte buffer is compared; the newline matches the one
    // Python's print adds.
    for (const auto& t : table) {
        Bytes oid = ztest::FromHex(t.oidHex);
        uint8_t out[64];
        int32_t n =
            ZOcsp::HashForCertId(oid.data(), int32_t(oid.size()), d, int32_t(data.size()), out);
        int code = -1;
        std::string py = ztest::RunPython(std::string("import hashlib,sys; print(hashlib.") +
                                              t.python + "(sys.stdin.buffer.read()).hexdigest())",
                                          data, &code);
        EXPECT_EQ(ztest::ToHex(out, size_t(n)) + "\n", py) << t.python;
    }
    Bytes md5 = ztest::FromHex("2a864886f70d0205");
    uint8_t out[64];
    // An unsupported hash yields length 0, which callers must check before using the buffer.
    EXPECT_EQ(ZOcsp::HashForCertId(md5.data(), int32_t(md5.size()), d, 3, out), 0);
}

TEST(ZOcsp, ResponderIdByKeyNeedsTwentyBytes) {
    Bytes ca = Read("ca.der");
    const uint8_t* bits;
    int32_t n;
    ASSERT_TRUE(ZX509::GetPublicKeyBits(ca.data(), int32_t(ca.size()), &bits, &n));
    uint8_t digest[20];
    // A responder named by key is identified by the SHA-1 of the issuer's public key bits, which
    // is why exactly 20 bytes are needed.
    ZSha1::Hash(bits, n, digest);
    // The content of the 0xA2 choice is itself an OCTET STRING: tag 04, length 20, digest.
    Bytes id = {0x04, 20};
    id.insert(id.end(), digest, digest + 20);
    EXPECT_TRUE(ZOcsp::MatchResponderId(0xA2, id.data(), int32_t(id.size()), ca.data(),
                                        int32_t(ca.size())));
    // All 19 bytes agree with the real digest, so only the length check can turn this down.
    Bytes shortId = {0x04, 19};
    shortId.insert(shortId.end(), digest, digest + 19);
    EXPECT_FALSE(ZOcsp::MatchResponderId(0xA2, shortId.data(), int32_t(shortId.size()), ca.data(),
                                         int32_t(ca.size())));
    // Good content under another tag must not match: the tag selects how the identifier is read.
    EXPECT_FALSE(ZOcsp::MatchResponderId(0xA3, id.data(), int32_t(id.size()), ca.data(),
                                         int32_t(ca.size())));
}
