// The seven CertificateVerify schemes in real, verified handshakes: openssl
// s_server with a leaf of each key type under its own CA, held to one
// signature algorithm by -sigalgs; our client trusts the CA and checks the
// host. A server held to RSA PKCS #1 v1.5 finds no scheme in common.
#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ztest;

struct SchemesRow {
    const char* key;     // openssl req -newkey argument
    const char* sigalgs; // the one algorithm s_server may use
    bool connects;
};

TEST(ZTlsSchemesOpenssl, EverySchemeVerifies) {
    const SchemesRow rows[] = {
        {"ec -pkeyopt ec_paramgen_curve:P-256", "ecdsa_secp256r1_sha256", true},
        {"ec -pkeyopt ec_paramgen_curve:P-384", "ecdsa_secp384r1_sha384", true},
        {"ec -pkeyopt ec_paramgen_curve:P-521", "ecdsa_secp521r1_sha512", true},
        {"rsa:2048", "rsa_pss_rsae_sha256", true},
        {"rsa:2048", "rsa_pss_rsae_sha384", true},
        {"rsa:2048", "rsa_pss_rsae_sha512", true},
        {"ed25519", "ed25519", true},
        {"rsa:2048", "RSA+SHA256", false},
    };
    std::string dir = MakeTempDir("schemes-openssl");
    ASSERT_FALSE(dir.empty());
    int code = 0;
    std::string out = RunCommand(
        "cd " + dir +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
            " -subj /CN=SchemesCA -days 2 -keyout ca.key -out ca.pem 2>&1"
            " && printf 'subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > ext",
        "", &code);
    ASSERT_EQ(code, 0) << out;
    std::string ca;
    ASSERT_TRUE(ReadFile(dir + "/ca.pem", &ca));
    int index = 0;
    for (const SchemesRow& row : rows) {
        SCOPED_TRACE(row.sigalgs);
        std::string n = std::to_string(index++);
        out = RunCommand("cd " + dir + " && openssl req -newkey " + row.key +
                             " -nodes -subj /CN=localhost -keyout " + n + ".key -out " + n +
                             ".csr 2>&1 && openssl x509 -req -in " + n +
                             ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext"
                             " -out " +
                             n + ".pem 2>&1 && cat ca.pem >> " + n + ".pem",
                         "", &code);
        ASSERT_EQ(code, 0) << out;
        TestServer server;
        ServerSpec spec;
        spec.name = "s_server-schemes";
        spec.argv = {"openssl",  "s_server",
                     "-quiet",   "-tls1_3",
                     "-sigalgs", row.sigalgs,
                     "-cert",    dir + "/" + n + ".pem",
                     "-key",     dir + "/" + n + ".key",
                     "-accept",  "127.0.0.1:{port}"};
        std::string error;
        ASSERT_TRUE(server.Start(spec, &error)) << error;
        NetLoop net;
        bool connected = !row.connects;
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(ca.data()), int32_t(ca.size()));
            connected =
                c.ConnectWithServerName("127.0.0.1", uint16_t(server.Port()), "localhost", 5000);
        });
        EXPECT_EQ(connected, row.connects) << server.Log();
    }
    RemoveTree(dir);
}

} // namespace
