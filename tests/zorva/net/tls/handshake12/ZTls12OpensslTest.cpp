// The TLS 1.2 client and client certificates against openssl s_server:
// every suite on RSA-2048, P-256 and P-384 server certificates with the
// CLIENT_RANDOM line equal to s_server's, the retry of direct connects,
// the downgrade sentinel of a TLS 1.3-capable server, and client
// certificates of each key type that s_server verifies.
#include "ZTlsConnection.h"
#include "ZTlsKeyLogSeam.h"
#include "ZTlsPrivateKey.h"

#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestKeys.h"
#include "ZTlsTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ztest;

using Outcome = TlsOutcome;
using Mode = TlsMode;

// The fixture makes the keys and certificates once for the whole suite. Tests share that folder
// and only read the key files; each test starts its own servers, and key logs go to names of their
// own.
class Tls12Openssl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = MakeTempDir("tls12-openssl");
        for (const char* type : {"rsa", "p256", "p384", "ed25519"}) {
            // The server- and client- prefixes keep two separate keys per type, so a client
            // certificate is never the one the server shows, even when both are of the same type.
            ASSERT_TRUE(MakeKeyAndCertificate(dir_, std::string("server-") + type, type));
            ASSERT_TRUE(MakeKeyAndCertificate(dir_, std::string("client-") + type, type));
        }
    }
    static void TearDownTestSuite() { RemoveTree(dir_); }
    // Tests that set SSLKEYLOGFILE leave a key log decision behind. Dropping it after each test
    // keeps the next one from writing to that file.
    void TearDown() override { ZTlsKeyLogForgetDecision(); }

    // s_server on `cert` with the extra options; echoes lines reversed.
    static bool StartServer(TestServer* server, const std::string& cert,
                            std::vector<std::string> extra) {
        // The braces are placeholders for the server's own folder and port, so several servers can
        // run one after another, or two at once, without sharing a key log.
        ServerSpec spec;
        spec.name = "s_server";
        spec.argv = {"openssl",
                     "s_server",
                     "-rev",
                     "-cert",
                     dir_ + "/server-" + cert + ".crt",
                     "-key",
                     dir_ + "/server-" + cert + ".key",
                     "-keylogfile",
                     "{dir}/keys.log",
                     "-accept",
                     "127.0.0.1:{port}"};
        // An empty list leaves s_server at its defaults, which include TLS 1.3; tests of TLS 1.2
        // have to pass -tls1_2 or -no_tls1_3 themselves.
        spec.argv.insert(spec.argv.end(), extra.begin(), extra.end());
        std::string error;
        bool started = server->Start(spec, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    // Trusts the certificate the server was started with, so `cert` must match the name given to
    // StartServer. Tests that want another anchor call RunTlsClient directly.
    static Outcome Run(int port, const std::string& cert, Mode mode,
                       const std::function<void(ZTlsConnection*)>& setup = nullptr) {
        return RunTlsClient(port, dir_ + "/server-" + cert + ".der", mode, setup);
    }

    // The server's log once it holds `needle` (it is written after the reply).
    static std::string WaitForLog(const TestServer& server, const std::string& needle) {
        std::string log;
        // Polls for about 2 s, 50 times 40 ms. After that the last log is returned even without
        // the text, so callers still have to check for it, and their failure message then shows
        // the whole log.
        for (int i = 0; i < 50; i++) {
            log = server.Log();
            if (log.find(needle) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return log;
    }

    // Static because the suite's set-up runs before any fixture object exists.
    static std::string dir_;
};

std::string Tls12Openssl::dir_;

// Runs 6 certificate and cipher pairs on 2 groups each, 12 handshakes in all, each against a fresh
// server.
TEST_F(Tls12Openssl, EverySuiteOnEveryCertificateWithKeyLog) {
    struct Case {
        const char* cert;
        const char* cipher;
        uint16_t suite;
    } cases[] = {
        {"rsa", "ECDHE-RSA-AES128-GCM-SHA256", 0xC02F},
        {"rsa", "ECDHE-RSA-AES256-GCM-SHA384", 0xC030},
        {"p256", "ECDHE-ECDSA-AES128-GCM-SHA256", 0xC02B},
        {"p256", "ECDHE-ECDSA-AES256-GCM-SHA384", 0xC02C},
        {"p384", "ECDHE-ECDSA-AES128-GCM-SHA256", 0xC02B},
        {"p384", "ECDHE-ECDSA-AES256-GCM-SHA384", 0xC02C},
    };
    for (const Case& c : cases) {
        // The server gets one group at a time, so both key exchange curves are used with every
        // certificate, also where the curve differs from that of the certificate's key.
        for (const char* groups : {"P-256", "P-384"}) {
            SCOPED_TRACE(std::string(c.cert) + " " + c.cipher + " " + groups);
            TestServer server;
            ASSERT_TRUE(
                StartServer(&server, c.cert, {"-tls1_2", "-cipher", c.cipher, "-groups", groups}));
            // Certificate, cipher and group are all in the name, so no two rows append to one
            // file. The count of exactly one line below relies on this.
            std::string ours = dir_ + "/client-" + c.cert + c.cipher + groups + ".log";
            ScopedEnv env("SSLKEYLOGFILE", ours.c_str());
            // Without this, the second row would keep the decision made for the first row's file.
            // The last row's decision is dropped in TearDown.
            ZTlsKeyLogForgetDecision();
            Outcome out = Run(server.Port(), c.cert, TlsMode::kStartTls12);
            ASSERT_TRUE(out.ok) << out.state;
            EXPECT_TRUE(out.tls12);
            // s_server's -rev turns the line "ping" into "gnip" and keeps the newline at the end,
            // so a match shows that data was decrypted in both directions.
            EXPECT_EQ(out.echoed, "gnip\n");
            std::string mine = KeyLogLines(ours, "CLIENT_RANDOM");
            // One newline means one CLIENT_RANDOM line, as expected from a single TLS 1.2
            // handshake. The server is fresh and saw one connection, so the two logs can be
            // compared for equality.
            EXPECT_EQ(std::count(mine.begin(), mine.end(), '\n'), 1);
            EXPECT_EQ(KeyLogLines(server.Path("keys.log"), "CLIENT_RANDOM"), mine);
        }
    }
}

// One server answers all four rows; only what the client trusts or pins changes, so a different
// result comes from the client's own checks.
TEST_F(Tls12Openssl, CertificateVerdicts) {
    TestServer server;
    ASSERT_TRUE(StartServer(&server, "p256", {"-tls1_2"}));
    int code = 0;
    // Builds the pin as the base64 form of the SHA-256 over the DER public key, taken from the
    // certificate and not from the key file. The -A option keeps the text on one line, so it can
    // be passed on unchanged.
    std::string pin = RunCommand("openssl x509 -in " + dir_ + "/server-p256.crt -pubkey -noout | " +
                                     "openssl pkey -pubin -outform DER | openssl dgst -sha256 " +
                                     "-binary | openssl base64 -A",
                                 "", &code);
    ASSERT_EQ(code, 0);
    struct Case {
        const char* name;
        const char* anchor; // the certificate trusted
        // An empty string means that no pin is set at all. The mismatch row trusts the right
        // anchor and still fails with 90, so a pin adds to the chain check and does not replace
        // it; the wrong anchor fails with 60 without a pin.
        std::string pins;
        bool ok;
        int32_t state;
    } cases[] = {
        {"trusted", "p256", "", true, 0},
        {"pinned", "p256", pin, true, 0},
        {"pin mismatch", "p256", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=", false, 90},
        {"another anchor", "p384", "", false, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = RunTlsClient(server.Port(), dir_ + "/server-" + c.anchor + ".der",
                                   TlsMode::kStartTls12, [&](ZTlsConnection* conn) {
                                       if (!c.pins.empty())
                                           conn->SetPinnedPublicKeys(c.pins.c_str());
                                   });
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.state, c.state);
    }
}

TEST_F(Tls12Openssl, RsaPkcs1ServerSignature) {
    TestServer server;
    // The server may sign only with RSA+SHA384, the PKCS#1 v1.5 form, so it cannot choose PSS for
    // its key exchange. The handshake passes only if the client offers and verifies that older
    // scheme.
    ASSERT_TRUE(StartServer(&server, "rsa", {"-tls1_2", "-sigalgs", "RSA+SHA384"}));
    Outcome out = Run(server.Port(), "rsa", TlsMode::kStartTls12);
    EXPECT_TRUE(out.ok) << out.state;
    EXPECT_EQ(out.echoed, "gnip\n");
}

// One server without TLS 1.3 is met in three ways: a direct connect that may retry, a direct
// connect that may not, and an upgrade of a stream.
TEST_F(Tls12Openssl, DirectConnectFallsBackToTls12) {
    TestServer server;
    ASSERT_TRUE(StartServer(&server, "p256", {"-no_tls1_3"}));
    Outcome out = Run(server.Port(), "p256", TlsMode::kConnect);
    ASSERT_TRUE(out.ok) << out.state;
    EXPECT_TRUE(out.tls12);
    EXPECT_EQ(out.echoed, "gnip\n");
    // The first connection's TLS 1.3 hello was refused, the second spoke 1.2.
    std::string log = WaitForLog(server, "Protocol version: TLSv1.2");
    // The second search starts at the refusal, so the TLS 1.2 line has to come after it. A client
    // that began with TLS 1.2 would fail here even though its echo was right.
    size_t refused = log.find("unsupported protocol");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_NE(log.find("Protocol version: TLSv1.2", refused), std::string::npos) << log;

    // A required status is final: no retry.
    Outcome strict = Run(server.Port(), "p256", TlsMode::kConnect,
                         [](ZTlsConnection* c) { c->verifyStatus = 1; });
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.state, 91);

    // StartTls never retries.
    Outcome upgraded = Run(server.Port(), "p256", TlsMode::kStartTls13);
    EXPECT_FALSE(upgraded.ok);
    EXPECT_EQ(upgraded.state, 35);
}

// A server that can speak TLS 1.3 but is asked for 1.2 marks the last bytes of its random. The
// client takes the mark as a downgrade and ends with 35, although the server itself was willing to
// go on.
TEST_F(Tls12Openssl, Tls13CapableServerGivesTheSentinel) {
    TestServer server;
    ASSERT_TRUE(StartServer(&server, "p256", {}));
    Outcome out = Run(server.Port(), "p256", TlsMode::kStartTls12);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.state, 35);
    // The same server then works in a direct connect, which settles on TLS 1.3. This shows that
    // the refusal above came from the forced version and not from the certificate or the server.
    Outcome direct = Run(server.Port(), "p256", TlsMode::kConnect);
    EXPECT_TRUE(direct.ok);
    EXPECT_FALSE(direct.tls12);
}

// Each row checks both ends: the client sees its echo, and the server's log names the certificate,
// the kind of signature and the verdict.
TEST_F(Tls12Openssl, ClientCertificatesVerifiedByTheServer) {
    struct Case {
        const char* key;
        bool tls12;
        const char* clientSigalgs; // "" for openssl's default list
        // What s_server prints for the client's signature. The same RSA key gives "RSA-PSS" by
        // default and "RSA" when only RSA+SHA256 is accepted, so the client has to follow the
        // schemes in the server's request.
        const char* signatureType;
    } cases[] = {
        {"rsa", false, "", "RSA-PSS"}, {"p256", false, "", "ECDSA"},
        {"p384", false, "", "ECDSA"},  {"ed25519", false, "", "ed25519"},
        {"rsa", true, "", "RSA-PSS"},  {"rsa", true, "RSA+SHA256", "RSA"},
        {"p256", true, "", "ECDSA"},   {"p384", true, "", "ECDSA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.tls12 ? " TLS 1.2 " : " TLS 1.3 ") + c.clientSigalgs);
        // The capital -Verify makes the client certificate mandatory, and the client's own
        // certificate is the CA that has to vouch for it.
        std::vector<std::string> extra = {"-Verify", "1", "-CAfile",
                                          dir_ + "/client-" + c.key + ".crt"};
        if (c.tls12) extra.push_back("-tls1_2");
        // Tests the first character for an empty string. The option is left out entirely then, so
        // that openssl keeps its default list.
        if (c.clientSigalgs[0]) {
            extra.push_back("-client_sigalgs");
            extra.push_back(c.clientSigalgs);
        }
        TestServer server;
        ASSERT_TRUE(StartServer(&server, "p256", extra));
        // The key and certificate are installed in the callback, before the handshake, since the
        // server asks for them during it.
        Outcome out =
            Run(server.Port(), "p256", c.tls12 ? TlsMode::kStartTls12 : TlsMode::kStartTls13,
                [&](ZTlsConnection* conn) {
                    ZTlsPrivateKey key;
                    ASSERT_TRUE(LoadPrivateKey(dir_ + "/client-" + c.key + ".key", &key));
                    std::vector<uint8_t> der = FileBytes(dir_ + "/client-" + c.key + ".der");
                    ASSERT_TRUE(conn->SetClientCertificate(der.data(), int32_t(der.size()), key));
                });
        EXPECT_TRUE(out.ok) << out.state;
        EXPECT_EQ(out.echoed, "gnip\n");
        // The wait is for the bare word, so a failed verification ends it as well and the checks
        // below report it at once, not after the full 2 s.
        std::string log = WaitForLog(server, "Verification");
        EXPECT_NE(log.find("Peer certificate: CN = localhost"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("Signature type: ") + c.signatureType), std::string::npos)
            << log;
        EXPECT_NE(log.find("Verification: OK"), std::string::npos) << log;
    }
}

// A client without a certificate must still answer the request, with an empty list. A server that
// merely asks goes on; one that insists does not.
TEST_F(Tls12Openssl, WithoutAKeyTheCertificateIsEmpty) {
    for (bool tls12 : {false, true}) {
        SCOPED_TRACE(tls12 ? "TLS 1.2" : "TLS 1.3");
        // The lower-case -verify requests a certificate but accepts a client that has none.
        std::vector<std::string> extra = {"-verify", "1"};
        if (tls12) extra.push_back("-tls1_2");
        TestServer server;
        ASSERT_TRUE(StartServer(&server, "p256", extra));
        Outcome out =
            Run(server.Port(), "p256", tls12 ? TlsMode::kStartTls12 : TlsMode::kStartTls13);
        EXPECT_TRUE(out.ok) << out.state;
        EXPECT_EQ(out.echoed, "gnip\n");
        std::string log = WaitForLog(server, "CONNECTION ESTABLISHED");
        EXPECT_EQ(log.find("Peer certificate"), std::string::npos) << log;
        // Demanding servers refuse the empty list.
        TestServer demanding;
        // Changes just the first option, so the second server differs from the first only in
        // demanding a certificate and keeps -tls1_2 where it was set.
        extra[0] = "-Verify";
        ASSERT_TRUE(StartServer(&demanding, "p256", extra));
        // Looks at the echo and not at `ok`: in TLS 1.3 the client finishes its handshake before
        // the server has judged the certificate, so the refusal may show only when data is read.
        EXPECT_FALSE(
            Run(demanding.Port(), "p256", tls12 ? TlsMode::kStartTls12 : TlsMode::kStartTls13)
                .echoed.size() > 0);
    }
}

} // namespace
