// The TLS 1.2 client and client certificates against gnutls-serv, a second
// peer beside openssl. gnutls-serv cannot be bound to one address, so the
// test runs in a private network namespace that has only a loopback.
#include "ZTlsConnection.h"
#include "ZTlsKeyLogSeam.h"
#include "ZTlsPrivateKey.h"

#include "ZTestNetns.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestKeys.h"
#include "ZTlsTestRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ztest;

// Starts a gnutls-serv that shows the certificate named by `cert` and takes the protocol versions,
// suites and groups from `priority`. The extra options settle whether the server asks for a client
// certificate. On failure it records the server's error and returns false, and callers wrap the
// call in ASSERT_TRUE to stop there.
bool StartGnutls(TestServer* server, const std::string& dir, const std::string& cert,
                 const std::string& priority, const std::vector<std::string>& extra) {
    ServerSpec spec;
    spec.name = "gnutls-serv";
    spec.argv = {"gnutls-serv",    "--echo",
                 "--port",         "{port}",
                 "--x509certfile", dir + "/server-" + cert + ".crt",
                 "--x509keyfile",  dir + "/server-" + cert + ".key",
                 "--priority",     priority};
    spec.argv.insert(spec.argv.end(), extra.begin(), extra.end());
    // The path is relative, so each server writes its own key log, which the test later reads
    // through server.Path("keys.log").
    spec.env = {"SSLKEYLOGFILE=keys.log"}; // in the server's folder
    std::string error;
    bool started = server->Start(spec, &error);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a bool function
    // does not allow.
    EXPECT_TRUE(started) << error;
    return started;
}

// The whole test body, kept in a void function so that ASSERT can end it early. It needs the
// private network, because gnutls-serv listens on every address it finds.
void RunInside() {
    std::string dir = MakeTempDir("tls-gnutls");
    ASSERT_FALSE(dir.empty());
    for (const char* type : {"rsa", "p256", "p384", "ed25519"}) {
        ASSERT_TRUE(MakeKeyAndCertificate(dir, std::string("server-") + type, type));
        ASSERT_TRUE(MakeKeyAndCertificate(dir, std::string("client-") + type, type));
    }
    // TLS 1.2 on each certificate, every suite it allows; equal key logs.
    struct Suite {
        // Picks both the server's key files and the .der the client trusts. The first four rows
        // allow a single suite each; the last one leaves the choice to the negotiation and only
        // rules out TLS 1.3.
        const char* cert;
        const char* priority;
    } suites[] = {
        {"rsa",
         "NONE:+VERS-TLS1.2:+ECDHE-RSA:+AES-128-GCM:+AEAD:+SIGN-ALL:+GROUP-SECP256R1:+COMP-NULL"},
        {"rsa",
         "NONE:+VERS-TLS1.2:+ECDHE-RSA:+AES-256-GCM:+AEAD:+SIGN-ALL:+GROUP-SECP384R1:+COMP-NULL"},
        {"p256",
         "NONE:+VERS-TLS1.2:+ECDHE-ECDSA:+AES-128-GCM:+AEAD:+SIGN-ALL:+GROUP-ALL:+COMP-NULL"},
        {"p384",
         "NONE:+VERS-TLS1.2:+ECDHE-ECDSA:+AES-256-GCM:+AEAD:+SIGN-ALL:+GROUP-ALL:+COMP-NULL"},
        {"p256", "NORMAL:-VERS-TLS1.3"},
    };
    for (const Suite& s : suites) {
        SCOPED_TRACE(std::string(s.cert) + " " + s.priority);
        TestServer server;
        ASSERT_TRUE(StartGnutls(&server, dir, s.cert, s.priority, {"--disable-client-cert"}));
        std::string ours = dir + "/ours-" + std::to_string(server.Port()) + ".log";
        // The variable has to be set before the decision is dropped, so that the connection below
        // decides on this row's file and not on an earlier one.
        ScopedEnv env("SSLKEYLOGFILE", ours.c_str());
        ZTlsKeyLogForgetDecision();
        TlsOutcome out =
            RunTlsClient(server.Port(), dir + "/server-" + s.cert + ".der", TlsMode::kConnect);
        // Dropped again so that later connections, such as the client certificate rows that set no
        // log, do not go on with this row's decision.
        ZTlsKeyLogForgetDecision();
        ASSERT_TRUE(out.ok) << out.state << server.Log();
        EXPECT_TRUE(out.tls12);
        EXPECT_EQ(out.echoed, "ping\n");
        // The client's lines must occur within the server's log, which may hold more. The check
        // for an empty string comes first because find("") succeeds at position 0 and would prove
        // nothing.
        std::string mine = KeyLogLines(ours, "CLIENT_RANDOM");
        EXPECT_FALSE(mine.empty());
        EXPECT_NE(KeyLogLines(server.Path("keys.log"), "CLIENT_RANDOM").find(mine),
                  std::string::npos);
    }
    // Client certificates the server requires and verifies.
    struct Client {
        const char* key;
        const char* priority;
    } clients[] = {
        {"rsa", "NORMAL:-VERS-TLS1.3"},
        {"p256", "NORMAL:-VERS-TLS1.3"},
        {"p384", "NORMAL:-VERS-TLS1.3"},
        {"rsa", "NORMAL"},
        {"p256", "NORMAL"},
        {"ed25519", "NORMAL"},
    };
    for (const Client& c : clients) {
        SCOPED_TRACE(std::string(c.key) + " " + c.priority);
        TestServer server;
        // The client's own certificate serves as the CA file, so it is its own trust anchor and
        // each row's server accepts just that one key.
        ASSERT_TRUE(StartGnutls(&server, dir, "p256", c.priority,
                                {"--require-client-cert", "--verify-client-cert", "--x509cafile",
                                 dir + "/client-" + c.key + ".crt"}));
        // The callback gives the connection its certificate before the handshake. An ASSERT that
        // fails inside it leaves only the lambda, so the checks after the call still run.
        TlsOutcome out = RunTlsClient(
            server.Port(), dir + "/server-p256.der", TlsMode::kConnect, [&](ZTlsConnection* conn) {
                ZTlsPrivateKey key;
                ASSERT_TRUE(LoadPrivateKey(dir + "/client-" + c.key + ".key", &key));
                std::vector<uint8_t> der = FileBytes(dir + "/client-" + c.key + ".der");
                ASSERT_TRUE(conn->SetClientCertificate(der.data(), int32_t(der.size()), key));
            });
        EXPECT_TRUE(out.ok) << out.state << server.Log();
        EXPECT_EQ(out.echoed, "ping\n") << server.Log();
        std::string log = server.Log();
        // The server may log its verdict after the echo has arrived. This polls up to 50 times at
        // 40 ms, about 2 s, and stops at the first match.
        for (int i = 0; i < 50 && log.find("The certificate is trusted") == std::string::npos;
             i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            log = server.Log();
        }
        EXPECT_NE(log.find("The certificate is trusted"), std::string::npos) << log;
    }
    RemoveTree(dir);
}

TEST(Tls12Gnutls, SuitesAndClientCertificates) {
    // In the normal network the test only starts itself again inside a private one and passes if
    // that run exits with 0. The second run finds this condition false and goes on to RunInside.
    if (!InPrivateNetwork()) {
        std::string output;
        ASSERT_EQ(RerunInPrivateNetwork(PrivateNetwork(), &output), 0) << output;
        return;
    }
    RunInside();
}

} // namespace
