// The connection's options and its behaviour before any connect.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ZTlsConnectionOptions, Defaults) {
    ZTlsConnection c(nullptr);
    EXPECT_STREQ(c.NegotiatedAlpn(), "");
    EXPECT_EQ(ZTlsConnectionSeam::SuiteCount(&c), 3);
    EXPECT_EQ(ZTlsConnectionSeam::Suite(&c, 0), 0x1301);
    EXPECT_EQ(ZTlsConnectionSeam::Suite(&c, 2), 0x1303);
    EXPECT_TRUE(ZTlsConnectionSeam::UseSystemTrustStore(&c));
    EXPECT_FALSE(ZTlsConnectionSeam::Insecure(&c));
    EXPECT_EQ(c.OcspResult(), -1);
    EXPECT_EQ(c.offerHybridShare, 1);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.IsClosed());
    c.SetInsecure(true);
    c.SetUseSystemTrustStore(false);
    EXPECT_TRUE(ZTlsConnectionSeam::Insecure(&c));
    EXPECT_FALSE(ZTlsConnectionSeam::UseSystemTrustStore(&c));
    c.SetPinnedPublicKeys("abc=;def=");
    EXPECT_STREQ(ZTlsConnectionSeam::PinnedKeys(&c), "abc=;def=");
    c.SetPinnedPublicKeys(nullptr);
    EXPECT_STREQ(ZTlsConnectionSeam::PinnedKeys(&c), "");
}

TEST(ZTlsConnectionOptions, SetAlpn) {
    struct Row {
        const char* name;
        std::vector<const char*> names;
        std::vector<std::string> kept;
    } rows[] = {
        {"six names keep the first four", {"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "d"}},
        {"nulls among the first four are dropped",
         {"h2", nullptr, "http/1.1", nullptr, "e", "f"},
         {"h2", "http/1.1"}},
        {"one", {"imap"}, {"imap"}},
        {"none", {}, {}},
    };
    for (const Row& row : rows) {
        ZTlsConnection c(nullptr);
        c.SetAlpn(std::vector<const char*>{"old"}.data(), 1);
        ZTlsConnectionSeam::SetNegotiatedAlpn(&c, "old");
        c.SetAlpn(row.names.data(), int32_t(row.names.size()));
        EXPECT_STREQ(c.NegotiatedAlpn(), "") << row.name;
        std::vector<std::string> kept;
        for (int32_t i = 0; i < ZTlsConnectionSeam::AlpnCount(&c); i++)
            kept.push_back(ZTlsConnectionSeam::Alpn(&c, i));
        EXPECT_EQ(kept, row.kept) << row.name;
    }
    ZTlsConnection c(nullptr);
    c.SetAlpn(nullptr, 3);
    EXPECT_EQ(ZTlsConnectionSeam::AlpnCount(&c), 0);
}

TEST(ZTlsConnectionOptions, SetCipherSuites) {
    struct Row {
        const char* name;
        std::vector<uint16_t> ids;
        bool ok;
        std::vector<uint16_t> list;
    } rows[] = {
        {"duplicates and unknown ids dropped",
         {0x1302, 0x1302, 0x1304, 0x1301},
         true,
         {0x1302, 0x1301}},
        {"only unknown ids keep the old list", {0x1304}, false, {0x1303}},
        {"stops after the third kept id",
         {0x1303, 0x1300, 0x1302, 0x1303, 0x1301, 0x1302},
         true,
         {0x1303, 0x1302, 0x1301}},
        {"TLS 1.2 ids are not TLS 1.3 suites", {0xC02B, 0x00FF}, false, {0x1303}},
        {"empty list", {}, false, {0x1303}},
    };
    for (const Row& row : rows) {
        ZTlsConnection c(nullptr);
        const uint16_t only = 0x1303;
        ASSERT_TRUE(c.SetCipherSuites(&only, 1));
        EXPECT_EQ(c.SetCipherSuites(row.ids.data(), int32_t(row.ids.size())), row.ok) << row.name;
        std::vector<uint16_t> list;
        for (int32_t i = 0; i < ZTlsConnectionSeam::SuiteCount(&c); i++)
            list.push_back(ZTlsConnectionSeam::Suite(&c, i));
        EXPECT_EQ(list, row.list) << row.name;
    }
    ZTlsConnection c(nullptr);
    EXPECT_FALSE(c.SetCipherSuites(nullptr, 2));
}

std::string PeerFile(const std::string& name) {
    std::string data;
    ztest::ReadFile(ztest::SourceDir() + "/tests/zorva/net/tls/data/peer/" + name, &data);
    return data;
}

bool AddAnchor(ZTlsConnection* c, const std::string& data) {
    return c->AddTrustAnchor(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
}

TEST(ZTlsConnectionOptions, AddTrustAnchor) {
    const std::string pem = PeerFile("roots.pem"), p256 = PeerFile("p256-root.der"),
                      ed25519 = PeerFile("ed25519-root.der");
    ASSERT_FALSE(pem.empty());
    struct Row {
        const char* name;
        std::string data;
        bool ok;
        int32_t anchors;
    } rows[] = {
        {"PEM bundle of two roots", pem, true, 2},
        {"PEM after a short preamble", std::string(200, ' ') + pem, true, 2},
        // "-----BEGIN" beyond offset 256 is no PEM, and no DER either.
        {"PEM after 300 bytes", std::string(300, ' ') + pem, false, 0},
        {"DER P-256 certificate", p256, true, 1},
        {"DER Ed25519 certificate", ed25519, true, 1},
        {"PEM without a certificate",
         "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", false, 0},
        {"garbage", "not a certificate at all", false, 0},
        {"truncated DER", p256.substr(0, p256.size() - 1), false, 0},
    };
    for (const Row& row : rows) {
        ZTlsConnection c(nullptr);
        EXPECT_EQ(AddAnchor(&c, row.data), row.ok) << row.name;
        EXPECT_EQ(ZTlsConnectionSeam::TrustAnchorCount(&c), row.anchors) << row.name;
        EXPECT_EQ(ZTlsConnectionSeam::Ed25519RootCount(&c), 0) << row.name;
    }
    ZTlsConnection c(nullptr);
    EXPECT_FALSE(c.AddTrustAnchor(nullptr, 10));
    EXPECT_FALSE(c.AddTrustAnchor(reinterpret_cast<const uint8_t*>("x"), 0));
}

// With the trust store full, an Ed25519 certificate's key becomes a root key
// (once, however often it is added); other certificates are refused.
TEST(ZTlsConnectionOptions, Ed25519RootsWhenTheStoreIsFull) {
    const std::string p256 = PeerFile("p256-root.der"), ed25519 = PeerFile("ed25519-root.der"),
                      leaf = PeerFile("ed25519-leaf.der");
    ZTlsConnection c(nullptr);
    for (int i = 0; i < 1024; i++)
        ASSERT_TRUE(AddAnchor(&c, p256));
    EXPECT_EQ(ZTlsConnectionSeam::TrustAnchorCount(&c), 1024);
    EXPECT_FALSE(AddAnchor(&c, p256));
    EXPECT_TRUE(AddAnchor(&c, ed25519));
    EXPECT_TRUE(AddAnchor(&c, ed25519));
    EXPECT_TRUE(AddAnchor(&c, leaf));
    ASSERT_EQ(ZTlsConnectionSeam::Ed25519RootCount(&c), 2);
    // The key is the one in the certificate's SubjectPublicKeyInfo: its last 32 bytes.
    const uint8_t* spkiKey = reinterpret_cast<const uint8_t*>(ed25519.data());
    std::string der(ed25519);
    size_t at = der.find(std::string("\x03\x21\x00", 3));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(ztest::ToHex(ZTlsConnectionSeam::Ed25519Root(&c, 0), 32),
              ztest::ToHex(spkiKey + at + 3, 32));
}

TEST(ZTlsConnectionOptions, UnconnectedRefusesTransfersAndClosesHarmlessly) {
    ZTlsConnection c(nullptr);
    uint8_t buffer[16] = {};
    EXPECT_EQ(c.Read(buffer, 16, 100), -1);
    EXPECT_EQ(c.Write(buffer, 16), -1);
    EXPECT_EQ(c.WriteRecord(buffer, 16), -1);
    c.Close();
    c.Close();
    EXPECT_TRUE(c.IsClosed());
    EXPECT_EQ(c.Read(buffer, 16, 100), -1);
    c.ResetHandshake();
}

} // namespace
