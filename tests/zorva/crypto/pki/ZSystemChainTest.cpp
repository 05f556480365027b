// Path building against a CA file, case by case against `openssl verify`
// with the same files, purpose, host and security level.
#include "ZSystemChain.h"
#include "ZTestSupport.h"
#include "ZX509.h"
#include "ZX509TestUtil.h"

#include "ZTestJson.h"
#include <gtest/gtest.h>

#include <cstdio>

using x509test::Der;

namespace {

// One entry of cases.json. The ip flag only picks the openssl option; our verifier gets the host
// as text either way.
struct Case {
    std::string name, host;
    bool ip, expected;
};

std::vector<Case> LoadCases() {
    std::vector<Case> cases;
    nlohmann::json j = ztest::LoadJson(x509test::ChainDir() + "/cases.json");
    for (const auto& c : j) {
        cases.push_back({c["name"], c["host"], c["ip"], c["trusted"]});
    }
    return cases;
}

// The list a server of the case sends: the leaf, then (when asked) the
// untrusted certificates in file order.
struct SentList {
    std::vector<Der> certs;
    std::vector<const uint8_t*> ptrs;
    std::vector<int32_t> lengths;

    // The pointer arrays are filled in a second pass, once certs has stopped growing, because they
    // point into its buffers. They are valid as long as this object lives, and a copy would still
    // point into the original.
    SentList(const std::string& name, bool withUntrusted) {
        std::string base = x509test::ChainDir() + "/" + name;
        certs = x509test::ReadPemCerts(base + "-leaf.pem");
        // Not every case has intermediates, so a missing file just means that the leaf is sent
        // alone.
        if (withUntrusted && ztest::FileExists(base + "-untrusted.pem"))
            for (Der& d : x509test::ReadPemCerts(base + "-untrusted.pem"))
                certs.push_back(d);
        for (const Der& d : certs) {
            ptrs.push_back(d.data());
            lengths.push_back(int32_t(d.size()));
        }
    }
    int32_t Count() const { return int32_t(certs.size()); }
};

bool OurVerdict(const Case& c, const std::string& now) {
    SentList list(c.name, true);
    ZTrustStore store;
    // A CA file that cannot be loaded is recorded as a failure here, so it is not mistaken for an
    // honest refusal of the chain.
    EXPECT_TRUE(
        ZTrustStore::AddPemFile(&store, (x509test::ChainDir() + "/" + c.name + "-ca.pem").c_str()))
        << c.name;
    return ZVerifyChainWithStore(&store, list.ptrs.data(), list.lengths.data(), list.Count(),
                                 c.host.data(), int32_t(c.host.size()), now.data());
}

// Runs the same files through the openssl command and takes its exit code as the verdict. Names
// and hosts are put between single quotes, so those in cases.json must not contain one.
bool OpensslVerdict(const Case& c) {
    std::string base = x509test::ChainDir() + "/" + c.name;
    // Security level 2 and the server purpose are set explicitly, since the comparison only means
    // something when both sides apply the same rules.
    std::string cmd =
        "openssl verify -purpose sslserver -auth_level 2 -CAfile '" + base + "-ca.pem'";
    if (ztest::FileExists(base + "-untrusted.pem"))
        cmd += " -untrusted '" + base + "-untrusted.pem'";
    // openssl has separate options for addresses and names, and the output is discarded because
    // only the exit code counts.
    cmd += (c.ip ? " -verify_ip '" : " -verify_hostname '") + c.host + "' '" + base +
           "-leaf.pem' >/dev/null 2>&1";
    int code = -1;
    ztest::RunCommand(cmd, "", &code);
    return code == 0;
}

} // namespace

TEST(ZSystemChain, CorpusMatchesOpenssl) {
    std::vector<Case> cases = LoadCases();
    ASSERT_FALSE(cases.empty());
    std::string now = x509test::Now();
    int agree = 0;
    for (const Case& c : cases) {
        bool ours = OurVerdict(c, now);
        // Our verdict is held against both the recorded expectation and openssl, so a wrong entry
        // in cases.json shows up even when the two verifiers agree.
        EXPECT_EQ(ours, c.expected) << c.name;
        bool theirs = OpensslVerdict(c);
        EXPECT_EQ(ours, theirs) << c.name;
        agree += ours == theirs;
    }
    std::printf("verdicts agree with openssl in %d of %zu cases\n", agree, cases.size());
}

TEST(ZSystemChain, RefusesBadArguments) {
    std::vector<Der> leaf = x509test::ReadPemCerts(x509test::ChainDir() + "/good-p256-leaf.pem");
    ASSERT_EQ(leaf.size(), 1u);
    // Everything except the argument under test comes from a readable leaf certificate.
    const uint8_t* p = leaf[0].data();
    int32_t n = int32_t(leaf[0].size());
    int32_t zero = 0;
    const uint8_t* none = nullptr;
    std::string now = x509test::Now();
    ZTrustStore empty;
    // 16 is the length of the host name, which is passed separately from the text. A store without
    // anchors trusts nothing, and a null store is refused instead of being read.
    EXPECT_FALSE(ZVerifyChainWithStore(&empty, &p, &n, 1, "www.example.test", 16, now.data()));
    EXPECT_FALSE(ZVerifyChainWithStore(nullptr, &p, &n, 1, "www.example.test", 16, now.data()));
    EXPECT_FALSE(ZVerifyChainWithStore(&empty, &p, &zero, 1, "www.example.test", 16, now.data()));
    // The system store entry is tried with a null certificate, an empty host, a count of zero and
    // a host of 256 characters. Each must give 0.
    EXPECT_EQ(ZVerifyChainWithSystemStore(&none, &n, 1, "www.example.test"), 0);
    EXPECT_EQ(ZVerifyChainWithSystemStore(&p, &n, 1, ""), 0);
    EXPECT_EQ(ZVerifyChainWithSystemStore(&p, &n, 0, "www.example.test"), 0);
    std::string longHost(256, 'a');
    EXPECT_EQ(ZVerifyChainWithSystemStore(&p, &n, 1, longHost.c_str()), 0);
    // A test CA is not in the platform bundle.
    EXPECT_EQ(ZVerifyChainWithSystemStore(&p, &n, 1, "www.example.test"), 0);
}

// The rows pick the awkward dates: a leap day in a century year, the second before 1970, where
// division must round down rather than toward zero, and the last second of a four-digit year.
TEST(ZSystemChain, TimeFromUnixMatchesCalendar) {
    struct {
        int64_t seconds;
        const char* text;
    } table[] = {{0, "19700101000000"},          {951782400, "20000229000000"},
                 {1794043800, "20261107093000"}, {4102444799, "20991231235959"},
                 {-1, "19691231235959"},         {253402300799, "99991231235959"}};
    for (const auto& t : table) {
        char out[14];
        ASSERT_TRUE(ZX509::TimeFromUnix(t.seconds, out)) << t.seconds;
        // The 14 characters have no terminator, so the length is given explicitly.
        EXPECT_EQ(std::string(out, 14), t.text) << t.seconds;
    }
    char out[14];
    // One second later is the year 10000, which does not fit in four digits.
    EXPECT_FALSE(ZX509::TimeFromUnix(253402300800, out));
}

// The leaf's issuer on the accepted path, as an index into the list sent:
// found past noise and out of order, the sent copy of an anchor that signed
// the leaf itself, and -1 when that anchor was not sent or nothing is trusted.
TEST(ZSystemChain, NamesTheLeafIssuer) {
    // Index 0 is the leaf, so issuers start at 1. The anchor file is named apart from the case,
    // which lets an intermediate act as the anchor, or lets a foreign root show that nothing is
    // trusted.
    struct {
        const char* name;
        const char* anchorFrom; // the case whose file gives the anchors
        const char* anchorSuffix;
        bool sendUntrusted, trusted;
        int32_t issuer;
    } table[] = {
        {"good-p256", "good-p256", "-ca.pem", true, true, 1},
        {"out-of-order", "out-of-order", "-ca.pem", true, true, 3},
        {"out-of-order-with-noise", "out-of-order-with-noise", "-ca.pem", true, true, 4},
        {"good-p256", "good-p256", "-untrusted.pem", true, true, 1}, // the intermediate as anchor
        {"good-p256", "good-p256", "-untrusted.pem", false, true, -1},
        {"self-signed-leaf-trusted", "self-signed-leaf-trusted", "-ca.pem", true, true, -1},
        {"good-p256", "good-p384", "-ca.pem", true, false, -1},
    };
    std::string now = x509test::Now();
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.name) + " anchored by " + row.anchorFrom + row.anchorSuffix);
        SentList list(row.name, row.sendUntrusted);
        ZTrustStore store;
        ASSERT_TRUE(ZTrustStore::AddPemFile(
            &store, (x509test::ChainDir() + "/" + row.anchorFrom + row.anchorSuffix).c_str()));
        const char* host = "www.example.test";
        // -1 is a real answer here, so the start value is another number that proves the call
        // wrote its result.
        int32_t issuer = 99;
        bool trusted = ZVerifyChainWithStore(&store, list.ptrs.data(), list.lengths.data(),
                                             list.Count(), host, 16, now.data(), &issuer);
        EXPECT_EQ(trusted, row.trusted);
        EXPECT_EQ(issuer, row.issuer);
    }
}
