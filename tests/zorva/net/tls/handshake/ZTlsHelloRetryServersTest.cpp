// Servers whose TLS 1.3 takes only secp384r1 or secp521r1, which the first
// ClientHello lists without a share: openssl s_server and gnutls-serv (both
// also speaking TLS 1.2, so a failed retry would end at the downgrade
// sentinel) answer with a HelloRetryRequest, and the second ClientHello
// completes a verified TLS 1.3 handshake whose secrets are the server's
// own; a ticket from s_server resumes through the same retry.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsKeyLogSeam.h"
#include "ZTlsTicketCache.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace ztest;

struct RetryOutcome {
    bool connected = false, tls12 = true, resumed = false;
    uint16_t retryGroup = 0;
    std::string echoed;
};

class HelloRetryServers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki_ = new TlsTestPki;
        std::string error;
        ASSERT_TRUE(pki_->Make(&error)) << error;
    }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
    }
    void TearDown() override { ZTlsKeyLogForgetDecision(); }

    // A verified direct connect for "localhost" trusting the test CA, then
    // one line echoed.
    static RetryOutcome Connect(int port, ZTlsTicketCache* cache = nullptr) {
        RetryOutcome out;
        std::string ca = pki_->Text("ca.pem");
        NetLoop net;
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.SetUseSystemTrustStore(false);
            c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(ca.data()), int32_t(ca.size()));
            c.ticketCache = cache;
            out.connected = c.ConnectWithServerName("127.0.0.1", uint16_t(port), "localhost", 5000);
            out.tls12 = c.UsesTls12();
            out.resumed = ZTlsConnectionSeam::PskAccepted(&c);
            out.retryGroup = ZTlsConnectionSeam::RetryGroup(&c);
            if (!out.connected || c.Write("retry\n", 6) != 6) return;
            char buffer[64];
            for (int32_t n; out.echoed.find('\n') == std::string::npos &&
                            (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
                out.echoed.append(buffer, size_t(n));
            c.Close();
        });
        return out;
    }

    // The lines of `log` holding TLS 1.3 secrets, once the server wrote ours.
    static std::set<std::string> TheirSecrets(const std::string& log,
                                              const std::set<std::string>& ours) {
        std::set<std::string> theirs;
        for (int i = 0; i < 50; i++) {
            theirs = TlsSecretLines(log);
            if (std::includes(theirs.begin(), theirs.end(), ours.begin(), ours.end())) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return theirs;
    }

    static TlsTestPki* pki_;
};

TlsTestPki* HelloRetryServers::pki_ = nullptr;

TEST_F(HelloRetryServers, OpensslWithOneNistGroup) {
    for (const char* group : {"P-384", "P-521"}) {
        SCOPED_TRACE(group);
        ServerSpec spec;
        spec.name = "s_server";
        spec.argv = {"openssl",     "s_server",
                     "-quiet",      "-rev",
                     "-groups",     group,
                     "-cert",       pki_->Path("leaf.pem"),
                     "-key",        pki_->Path("leaf.key"),
                     "-keylogfile", "{dir}/server.log",
                     "-accept",     "127.0.0.1:{port}"};
        TestServer server;
        std::string error;
        ASSERT_TRUE(server.Start(spec, &error)) << error;
        std::string ours = server.Dir() + "/client.log";
        ZTlsTicketCache cache;
        RetryOutcome first;
        {
            ScopedEnv env("SSLKEYLOGFILE", ours.c_str());
            ZTlsKeyLogForgetDecision();
            first = Connect(server.Port(), &cache);
        }
        ZTlsKeyLogForgetDecision();
        ASSERT_TRUE(first.connected);
        EXPECT_FALSE(first.tls12);
        EXPECT_EQ(first.retryGroup, std::string(group) == "P-384" ? 0x0018 : 0x0019);
        EXPECT_EQ(first.echoed, "yrter\n");
        std::set<std::string> mine = TlsSecretLines(ours);
        EXPECT_EQ(mine.size(), 4u);
        std::set<std::string> theirs = TheirSecrets(server.Path("server.log"), mine);
        EXPECT_TRUE(std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()));
        // The ticket is offered again in the second ClientHello, with its
        // binder over the retry, and taken.
        ASSERT_GE(cache.Count(), 1);
        RetryOutcome resumed = Connect(server.Port(), &cache);
        EXPECT_TRUE(resumed.connected);
        EXPECT_TRUE(resumed.resumed);
        EXPECT_NE(resumed.retryGroup, 0);
        EXPECT_EQ(resumed.echoed, "yrter\n");
    }
}

TEST_F(HelloRetryServers, GnutlsWithOneNistGroup) {
    for (const char* group : {"SECP384R1", "SECP521R1"}) {
        SCOPED_TRACE(group);
        ServerSpec spec;
        spec.name = "gnutls-serv";
        spec.argv = {"gnutls-serv",
                     "--echo",
                     "--priority",
                     std::string("NORMAL:-GROUP-ALL:+GROUP-") + group,
                     "--x509certfile",
                     pki_->Path("leaf.pem"),
                     "--x509keyfile",
                     pki_->Path("leaf.key"),
                     "-p",
                     "{port}"};
        TestServer server;
        std::string error;
        ASSERT_TRUE(server.Start(spec, &error)) << error;
        RetryOutcome out = Connect(server.Port());
        ASSERT_TRUE(out.connected);
        EXPECT_FALSE(out.tls12);
        EXPECT_EQ(out.retryGroup, std::string(group) == "SECP384R1" ? 0x0018 : 0x0019);
        EXPECT_EQ(out.echoed, "retry\n");
    }
}

} // namespace
