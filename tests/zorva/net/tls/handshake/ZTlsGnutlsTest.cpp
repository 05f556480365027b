// A second server: gnutls-serv, for every suite on x25519 and secp256r1
// with the hybrid share offered. Verified connects (own anchor, host name),
// our four key-log secrets equal gnutls's own, ALPN, echo, and a stapled
// OCSP response made by `openssl ocsp`.
#include "ZTlsConnection.h"
#include "ZTlsKeyLogSeam.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace ztest;

// Connects with full verification to gnutls-serv and compares both sides' key logs, the ALPN
// choice, the stapled status and an echo. SetUp makes a CA, a leaf certificate and an OCSP
// response in a temporary directory, from which StartServer builds the server's command line. The
// test starts one server per group and makes one connection per suite to it, so the server's log
// grows while the client gets a new log for each connection.
class Gnutls : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("gnutls-serv");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(MakeTestPki(dir_), "");
        int code = 0;
        // `openssl ocsp` answers from a CA index, so a one-line index is written by hand: V for
        // valid, an empty revocation field, the leaf's serial, then its subject. The commands are
        // joined by &&, so a failure in an earlier step also shows in the exit code.
        std::string out = RunCommand(
            "cd " + dir_ +
                " && serial=$(openssl x509 -in leaf.pem -noout -serial | cut -d= -f2)"
                " && printf 'V\\t301231000000Z\\t\\t%s\\tunknown\\t/CN=localhost\\n' $serial"
                " > index.txt && openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key"
                " -CA ca.pem -issuer ca.pem -cert leaf.pem -ndays 1 -respout good.der 2>&1 && cat "
                "leaf.pem ca.pem > chain.pem",
            "", &code);
        ASSERT_EQ(code, 0) << out;
        ASSERT_TRUE(ReadFile(dir_ + "/ca.pem", &caPem_));
    }
    void TearDown() override {
        RemoveTree(dir_);
        ZTlsKeyLogForgetDecision();
    }

    // gnutls-serv has no listen-address option; the test reaches it on 127.0.0.1.
    // It sends leaf and CA (chain.pem): it staples only what it can match to an issuer.
    bool StartServer(TestServer* server, const std::string& group, const std::string& log) {
        ServerSpec spec;
        spec.name = "gnutls-serv";
        // The priority string removes all versions and groups and adds back TLS 1.3 and the one
        // group under test. The server therefore cannot pick the hybrid share and has to use the
        // plain one.
        spec.argv = {"gnutls-serv",
                     "--echo",
                     "--priority",
                     "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-" + group,
                     "--alpn",
                     "h2",
                     "--x509certfile",
                     dir_ + "/chain.pem",
                     "--x509keyfile",
                     dir_ + "/leaf.key",
                     "--ocsp-response",
                     dir_ + "/good.der",
                     "-p",
                     "{port}"};
        spec.env = {"SSLKEYLOGFILE=" + log};
        std::string error;
        bool started = server->Start(spec, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    std::string dir_, caPem_;
};

TEST_F(Gnutls, VerifiedSecretsAlpnEchoAndStatus) {
    for (const char* group : {"X25519", "SECP256R1"}) {
        TestServer server;
        std::string theirLog = dir_ + "/server-" + group + ".log";
        ASSERT_TRUE(StartServer(&server, group, theirLog));
        for (uint16_t suite : {uint16_t(0x1301), uint16_t(0x1302), uint16_t(0x1303)}) {
            SCOPED_TRACE(std::string(group) + " suite " + std::to_string(suite));
            std::string ours = dir_ + "/client-" + group + std::to_string(suite) + ".log";
            ScopedEnv env("SSLKEYLOGFILE", ours.c_str());
            // Comes after the variable is set and before the connection is made, so the decision
            // taken for the previous log file is not used again.
            ZTlsKeyLogForgetDecision();
            NetLoop net;
            bool connected = false;
            std::string alpn, echoed;
            int32_t ocsp = -9, state = -1;
            net.Run([&] {
                ZTlsConnection c(net.Loop());
                c.SetCipherSuites(&suite, 1);
                const char* names[] = {"http/1.1", "h2"};
                c.SetAlpn(names, 2);
                c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(caPem_.data()),
                                 int32_t(caPem_.size()));
                // Asks for the certificate status, which the server staples from good.der;
                // OcspResult must then be 0.
                c.verifyStatus = 1;
                connected = c.Connect("localhost", uint16_t(server.Port()), 5000);
                alpn = c.NegotiatedAlpn();
                ocsp = c.OcspResult();
                state = c.ResultState();
                if (!connected || c.Write("ping\n", 5) != 5) return;
                char buffer[64];
                // The echo may arrive in pieces, so reading goes on until five bytes are there or
                // a read returns zero or less.
                for (int32_t n; echoed.size() < 5 && (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
                    echoed.append(buffer, size_t(n));
            });
            ASSERT_TRUE(connected) << "state " << state << " ocsp " << ocsp << " " << server.Log();
            EXPECT_EQ(alpn, "h2");
            EXPECT_EQ(ocsp, 0);
            EXPECT_EQ(echoed, "ping\n");
            std::set<std::string> mine = TlsSecretLines(ours), theirs;
            // Checked before the comparison, because an empty set is included in every set and
            // would pass it.
            EXPECT_EQ(mine.size(), 4u);
            // The server may write its log later than the echo; this waits up to 50 times 40 ms,
            // or 2 seconds.
            for (int i = 0; i < 50; i++) {
                theirs = TlsSecretLines(theirLog);
                // Inclusion, not equality: the server's log also holds the secrets of the earlier
                // suites. std::includes needs sorted input, which std::set gives.
                if (std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end())) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            EXPECT_TRUE(std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()));
        }
    }
}

} // namespace
