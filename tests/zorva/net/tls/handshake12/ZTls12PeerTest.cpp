// The TLS 1.2 client's edge cases against a scripted python3 server
// (tests/zorva/net/tls/data/tls12_peer.py) that spoils one step of a sound
// handshake per row; the sound rows prove the peer itself.
#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTcpStream.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ztest;

// The fixture makes one RSA and one P-256 key pair for the suite. The scripted servers load them
// by path, so the folder has to outlive every row.
class Tls12Peer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = MakeTempDir("tls12-peer");
        ASSERT_TRUE(MakeKeyAndCertificate(dir_, "rsa", "rsa"));
        ASSERT_TRUE(MakeKeyAndCertificate(dir_, "p256", "p256"));
    }
    static void TearDownTestSuite() { RemoveTree(dir_); }
    static std::string dir_;
};

std::string Tls12Peer::dir_;

TEST_F(Tls12Peer, EdgeCases) {
    // A row names the step to spoil, the key the server signs with and whether the client should
    // get through. The alert rows mark a limit from both sides: four are tolerated and five are
    // not, in the server's first flight as well as in its reply.
    struct Case {
        const char* scenario;
        const char* cert;
        bool succeeds;
    } cases[] = {
        {"sound", "rsa", true}, // 0xC02F signed with rsa_pss_rsae_sha256
        {"sound", "p256", true},
        {"ecdsa-under-rsa-suite", "p256", false},
        {"done-before-ske", "rsa", false},
        {"x25519", "rsa", false},
        {"four-alerts-flight", "rsa", true},
        {"five-alerts-flight", "rsa", false},
        {"four-alerts-reply", "rsa", true},
        {"five-alerts-reply", "rsa", false},
        {"finished-41", "rsa", false},
        {"sentinel", "rsa", false},
        // Even an insecure connection needs the leaf's signature.
        {"bad-signature", "rsa", false},
        {"bad-signature", "p256", false},
        {"no-certificate", "rsa", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.cert);
        ServerSpec spec;
        spec.name = "tls12-peer";
        // The script takes its arguments by position: port, certificate, key, then scenario.
        spec.argv = {"python3",
                     SourceDir() + "/tests/zorva/net/tls/data/tls12_peer.py",
                     "{port}",
                     dir_ + "/" + c.cert + ".der",
                     dir_ + "/" + c.cert + ".key",
                     c.scenario};
        TestServer server;
        std::string error;
        ASSERT_TRUE(server.Start(spec, &error)) << error;
        bool ok = false;
        // Starts at a value no row expects. If the stream cannot be opened, the callback returns
        // early and a failing row does not pass as a refusal with 35.
        int32_t state = -1;
        std::string echoed;
        NetLoop net;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), uint16_t(server.Port()));
            // This return leaves only the callback; the checks after Run still see the starting
            // values.
            if (!stream) return;
            ZTlsConnection conn(net.Loop());
            // No trust anchor is installed, so the sound rows could not pass otherwise. The
            // bad-signature rows show that this setting does not skip the check of the key
            // exchange signature.
            conn.SetInsecure(true);
            ok = conn.StartTls(stream, "localhost", 5000, true);
            state = conn.ResultState();
            // The peer opens our first application record at sequence 1.
            if (!ok || conn.Write("ping", 4) != 4) return;
            char buffer[16];
            int32_t n = conn.Read(buffer, sizeof buffer, 5000);
            // The bytes carry no terminator, so the length comes from Read. On an error or a
            // closed stream the text stays empty and a row that should succeed fails.
            if (n > 0) echoed.assign(buffer, size_t(n));
        });
        EXPECT_EQ(ok, c.succeeds) << server.Log();
        if (c.succeeds) {
            EXPECT_EQ(echoed, "gnip") << server.Log();
        } else {
            EXPECT_EQ(state, 35);
        }
    }
}

} // namespace
