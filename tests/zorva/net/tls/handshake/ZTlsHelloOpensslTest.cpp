// Handshakes against openssl s_server (its certificate is not checked
// here): our ClientHello with the hybrid share offered, which openssl does
// not speak, is accepted; the four secrets of our key log are the ones
// s_server writes to its own; ALPN is negotiated and data echoes back
// (reversed by -rev), for every suite on x25519 and on secp256r1.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsKeyLogSeam.h"
#include "ZTlsTicketCache.h"

#include "ZNetTestLoop.h"
#include "ZSocketAddress.h"
#include "ZTcpStream.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ztest;

// Drives the TLS client against a real openssl s_server, at several levels. The first test runs
// hello and flights through the seam on a connected stream, the next ones use StartTls and the
// public connect calls, and the last shares a ticket cache between connections. SetUp makes a
// self-signed localhost certificate, and StartServer runs a server limited to one group that
// reverses each line it gets. Results are copied out of the lambda given to NetLoop::Run and are
// checked after it returns, when the connection is gone.
class HelloOpenssl : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("hello-openssl");
        ASSERT_FALSE(dir_.empty());
        int code = 0;
        RunCommand("cd " + dir_ +
                       " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                       "-subj /CN=localhost -days 2 -keyout key.pem -out cert.pem 2>&1",
                   "", &code);
        ASSERT_EQ(code, 0);
    }
    void TearDown() override {
        RemoveTree(dir_);
        ZTlsKeyLogForgetDecision();
    }

    bool StartServer(TestServer* server, const std::string& group) {
        ServerSpec spec;
        spec.name = "s_server";
        // All three suites are enabled, so the client's single offered suite decides which one is
        // used. With -rev the server answers once it has a whole line, so what the tests send ends
        // in a newline. The {dir} in the key log path becomes server.Dir(), where the first test
        // reads the log back.
        spec.argv = {"openssl",
                     "s_server",
                     "-quiet",
                     "-rev",
                     "-alpn",
                     "h2,http/1.1",
                     "-tls1_3",
                     "-groups",
                     group,
                     "-ciphersuites",
                     "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256",
                     "-cert",
                     dir_ + "/cert.pem",
                     "-key",
                     dir_ + "/key.pem",
                     "-keylogfile",
                     "{dir}/server.log",
                     "-accept",
                     "127.0.0.1:{port}"};
        std::string error;
        bool started = server->Start(spec, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    std::string dir_;
};

TEST_F(HelloOpenssl, SecretsAlpnAndEcho) {
    const uint16_t suites[] = {0x1301, 0x1302, 0x1303};
    for (const char* group : {"X25519", "P-256"}) {
        TestServer server;
        ASSERT_TRUE(StartServer(&server, group));
        for (uint16_t suite : suites) {
            SCOPED_TRACE(std::string(group) + " suite " + std::to_string(suite));
            std::string ours = dir_ + "/client-" + group + std::to_string(suite) + ".log";
            ScopedEnv env("SSLKEYLOGFILE", ours.c_str());
            // Has to follow the change of the variable, so that this connection logs to its own
            // file and not to the one of the previous suite.
            ZTlsKeyLogForgetDecision();
            NetLoop net;
            // hybrid starts as true, the opposite of what is expected, so the check below needs a
            // real answer from the connection.
            bool accepted = false, hybrid = true;
            std::string alpn, echoed;
            uint16_t negotiated = 0;
            net.Run([&] {
                ZTcpStream* stream = ConnectLoopback(net.Loop(), uint16_t(server.Port()));
                if (!stream) return;
                ZTlsConnection c(net.Loop());
                c.SetCipherSuites(&suite, 1);
                const char* names[] = {"http/1.1", "h2"};
                c.SetAlpn(names, 2);
                // The flights go on from the state the hello leaves, so the order is fixed; &&
                // skips them when the hello fails.
                accepted = ZTlsConnectionSeam::RunHello13(&c, stream, "localhost", 5000) &&
                           ZTlsConnectionSeam::RunFlights13(&c, 5000);
                hybrid = ZTlsConnectionSeam::HybridNegotiated(&c);
                negotiated = c.NegotiatedSuite();
                alpn = c.NegotiatedAlpn();
                if (!accepted || c.Write("ping\n", 5) != 5) return;
                char buffer[64];
                // Reads until the newline that ends the reversed line: "ping\n" comes back as
                // "gnip\n", perhaps in several pieces.
                for (int32_t n; echoed.find('\n') == std::string::npos &&
                                (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
                    echoed.append(buffer, size_t(n));
            });
            ASSERT_TRUE(accepted);
            EXPECT_FALSE(hybrid);
            EXPECT_EQ(negotiated, suite);
            EXPECT_EQ(alpn, "h2");
            EXPECT_EQ(echoed, "gnip\n");
            std::set<std::string> mine = TlsSecretLines(ours);
            // Must be exactly four: an empty set would count as included in the server's log, and
            // the comparison below would pass without comparing a secret.
            EXPECT_EQ(mine.size(), 4u);
            std::set<std::string> theirs;
            // Polls the server's log up to 50 times, 40 ms apart, since s_server may write it
            // after the client is done. Inclusion is enough, because the log also holds the
            // handshakes of earlier suites.
            for (int i = 0;
                 i < 50 && !std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end());
                 i++) {
                theirs = TlsSecretLines(server.Dir() + "/server.log");
                if (!std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            EXPECT_TRUE(std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()));
        }
    }
}

// StartTls against a self-signed certificate for "localhost": insecure
// accepts it (the CertificateVerify is still checked), the system store
// rejects it with 60; the progress hook sees each step.
TEST_F(HelloOpenssl, StartTlsSelfSigned) {
    TestServer server;
    ASSERT_TRUE(StartServer(&server, "X25519"));
    struct Row {
        bool insecure;
        bool connects;
        int32_t state;
        std::vector<std::string> progress;
    };
    // The name other.example does not match the localhost certificate, yet the insecure row
    // connects. Both rows share steps 1 to 4; after that a success reports 5 and 6, while a failed
    // verification reports 8 with the error text.
    const Row rows[] = {
        {true,
         true,
         0,
         {"1 other.example", "2 TLS_AES_128_GCM_SHA256", "3 h2", "4 * 字节", "5 other.example",
          "6 "}},
        {false,
         false,
         60,
         {"1 other.example", "2 TLS_AES_128_GCM_SHA256", "3 h2", "4 * 字节", "8 证书链验证失败"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.insecure ? "insecure" : "verifying");
        NetLoop net;
        bool connected = !row.connects;
        int32_t state = -1;
        std::vector<std::string> progress;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), uint16_t(server.Port()));
            ASSERT_NE(stream, nullptr);
            ZTlsConnection c(net.Loop());
            const char* names[] = {"h2"};
            c.SetAlpn(names, 1);
            c.SetInsecure(row.insecure);
            c.progressUser = &progress;
            // The callback takes no captures, so the vector reaches it through progressUser. The
            // vector lives outside the lambda and so outlives the connection that points to it.
            c.progressCallback = [](int32_t step, const char* text, void* user) {
                std::string line = std::to_string(step) + " " + text;
                size_t bytes = line.find(" 字节");
                // The text of step 4 contains a byte count ("字节" means bytes) that need not be the
                // same on every run, so the line is replaced by a fixed one before it is compared.
                if (step == 4 && bytes != std::string::npos) line = "4 * 字节";
                static_cast<std::vector<std::string>*>(user)->push_back(line);
            };
            // The connection takes over the stream whatever the outcome, so the test never deletes
            // it.
            connected = c.StartTls(stream, "other.example", 5000, false);
            state = c.ResultState();
            if (connected) {
                char buffer[8];
                c.Write("abc\n", 4);
                int32_t n = c.Read(buffer, sizeof buffer, 5000);
                EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "cba\n");
            } else {
                // A failed StartTls must not keep the stream.
                EXPECT_FALSE(ZTlsConnectionSeam::HasStream(&c));
            }
        });
        EXPECT_EQ(connected, row.connects);
        EXPECT_EQ(state, row.state);
        EXPECT_EQ(progress, row.progress);
    }
}

TEST(ZTlsStartTls, RefusesBadArguments) {
    NetLoop net;
    ZTlsConnection c(net.Loop());
    EXPECT_FALSE(c.StartTls(nullptr, "host", 1000, false));
    // The given stream is freed on refusal (ASan would report a leak).
    EXPECT_FALSE(c.StartTls(new ZTcpStream(net.Loop()), "", 1000, false));
    EXPECT_FALSE(c.StartTls(new ZTcpStream(net.Loop()), "host", 1000, true));
}

// Direct connects: by host name, by address with a server name, to a
// closed port, and with a required certificate status that never comes.
TEST_F(HelloOpenssl, Connects) {
    TestServer server;
    ASSERT_TRUE(StartServer(&server, "P-256"));
    uint16_t port = uint16_t(server.Port());
    // A port that was free a moment ago and on which this test starts nothing, so the connect is
    // refused.
    uint16_t closed = uint16_t(PickFreePorts(1).at(0));
    struct Row {
        const char* name;
        const char* address;
        uint16_t port;
        bool verifyStatus;
        bool connects;
        int32_t state;
    };
    // The last row fails although the connection is insecure: SetInsecure does not lift the demand
    // for a status, and s_server was started without an option to staple one.
    const Row rows[] = {
        {"by host name", "localhost", port, false, true, 0},
        {"by address", "127.0.0.1", port, false, true, 0},
        {"closed port", "127.0.0.1", closed, false, false, 7},
        {"status required", "localhost", port, true, false, 91},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NetLoop net;
        bool connected = !row.connects, streamLeft = true;
        int32_t state = -1, dns = -1, connect = -1, handshake = -1;
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.SetInsecure(true);
            c.verifyStatus = row.verifyStatus;
            // Connect uses one string both to find the server and as its name in TLS. For a bare
            // address the two differ, so the name is given separately.
            connected = std::string(row.address) == "localhost"
                            ? c.Connect(row.address, row.port, 5000)
                            : c.ConnectWithServerName(row.address, row.port, "localhost", 5000);
            state = c.ResultState();
            streamLeft = ZTlsConnectionSeam::HasStream(&c);
            dns = c.DnsTimeMs(), connect = c.ConnectTimeMs(), handshake = c.HandshakeTimeMs();
        });
        EXPECT_EQ(connected, row.connects);
        EXPECT_EQ(state, row.state);
        EXPECT_EQ(streamLeft, row.connects);
        if (row.connects) {
            EXPECT_GE(dns, 0);
            // The handshake time is expected to include the connect time, as both are measured
            // from the same start, so it can be equal but not smaller.
            EXPECT_GE(handshake, connect);
        }
    }
}

// Resumption: the tickets s_server sends after the first handshake let the
// second connection to the same server resume; a connection with other
// verification settings does not get them.
TEST_F(HelloOpenssl, ResumesWithItsTickets) {
    TestServer server;
    ASSERT_TRUE(StartServer(&server, "X25519"));
    uint16_t port = uint16_t(server.Port());
    // Declared outside the runs because connections hold a plain pointer to it and the tickets
    // must outlive the connection that received them.
    ZTlsTicketCache cache;
    // Makes one connection with the shared cache, returns whether it connected and stores in
    // resumed whether the server accepted a ticket.
    auto run = [&](bool insecure, bool* resumed) {
        NetLoop net;
        bool connected = false;
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.SetInsecure(insecure);
            c.ticketCache = &cache;
            connected = c.Connect("localhost", port, 5000);
            *resumed = ZTlsConnectionSeam::PskAccepted(&c);
            char buffer[8];
            // In TLS 1.3 tickets come after the handshake, and the client takes them in while it
            // reads. Without this echo the first run could end with an empty cache.
            if (connected && c.Write("ab\n", 3) == 3) c.Read(buffer, sizeof buffer, 5000);
        });
        return connected;
    };
    // Starts as true, so the first run has to set it to false itself.
    bool resumed = true;
    ASSERT_TRUE(run(true, &resumed));
    EXPECT_FALSE(resumed);
    EXPECT_GE(cache.Count(), 1); // the tickets arrived with the echo
    // Verifying connections never take an unverified session's ticket.
    EXPECT_FALSE(run(false, &resumed));
    EXPECT_FALSE(resumed);
    // The refused run must not use up or remove the tickets, which the next run needs.
    EXPECT_GE(cache.Count(), 1);
    ASSERT_TRUE(run(true, &resumed));
    EXPECT_TRUE(resumed);
}

} // namespace
