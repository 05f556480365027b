// Stapled OCSP status against openssl s_server -status_file, with
// responses made by `openssl ocsp` from an index: good, revoked, unknown,
// and a response signed by a made-up certificate the server sends second
// (under the CA's name), which must never be taken for the leaf's issuer.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZNetTestLoop.h"
#include "ZTcpStream.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestPki.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ztest;

// Makes a folder with a CA, a leaf and four OCSP responses for the test. StartServer staples one
// of them, and the test compares the client's result with the row.
class OcspOpenssl : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("ocsp-openssl");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(MakeTestPki(dir_), "");
        // The index decides the answer: a V line with the leaf's serial gives good, an R line with
        // a revocation date gives revoked, and an empty index gives unknown. The signer is also
        // passed as -issuer, so the made-up response names the leaf's serial under the made-up
        // CA's key and is consistent in itself. set -e stops at the first failing command.
        const char* script = R"(set -e
ec="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
openssl req -x509 $ec -subj "/CN=Test CA" -days 2 -keyout madeup.key -out madeup.pem
serial=$(openssl x509 -in leaf.pem -noout -serial | cut -d= -f2)
printf 'V\t301231000000Z\t\t%s\tunknown\t/CN=localhost\n' $serial > good.txt
printf 'R\t301231000000Z\t200101000000Z\t%s\tunknown\t/CN=localhost\n' $serial > revoked.txt
: > unknown.txt
respond() { # index, signer, response file
    openssl ocsp -index $1 -rsigner $2.pem -rkey $2.key -CA $2.pem -issuer $2.pem \
        -cert leaf.pem -ndays 1 -respout $3
}
respond good.txt ca good.der
respond revoked.txt ca revoked.der
respond unknown.txt ca unknown.der
respond good.txt madeup madeup.der
)";
        int code = 0;
        // The script goes to bash on standard input, and its error output is joined to out for the
        // failure message.
        std::string out = RunCommand("cd " + dir_ + " && bash -s 2>&1", script, &code);
        ASSERT_EQ(code, 0) << out;
        ASSERT_TRUE(ReadFile(dir_ + "/ca.pem", &caPem_));
    }
    void TearDown() override { RemoveTree(dir_); }

    // A null chain or response leaves its option out, so the server sends the leaf alone or
    // staples nothing.
    bool StartServer(TestServer* server, const char* chain, const char* response) {
        ServerSpec spec;
        spec.name = "s_server-ocsp";
        spec.argv = {"openssl", "s_server",         "-quiet", "-tls1_3",
                     "-cert",   dir_ + "/leaf.pem", "-key",   dir_ + "/leaf.key",
                     "-accept", "127.0.0.1:{port}"};
        if (chain) spec.argv.insert(spec.argv.end(), {"-cert_chain", dir_ + "/" + chain});
        if (response) spec.argv.insert(spec.argv.end(), {"-status_file", dir_ + "/" + response});
        std::string error;
        bool started = server->Start(spec, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    std::string dir_, caPem_;
};

struct OcspRow {
    const char* name;
    const char* chain;    // sent after the leaf, or null
    const char* response; // the staple, or null
    // insecure is handed to SetInsecure; verifyStatus makes a good staple a condition of the
    // connect.
    bool insecure, verifyStatus;
    // As the rows use it: 0 good, 1 revoked, 2 unknown, 3 no issuer to check the response with, -1
    // no staple.
    int32_t ocsp;  // the OCSP result the checks leave
    bool connects; // a whole connect
    // 0 after a connect, 60 for a revoked leaf, 91 when a status is required and the result is not
    // good.
    int32_t state; // its result state
};

TEST_F(OcspOpenssl, StapledStatus) {
    // A revoked leaf fails even when no status is required, whereas unknown, or a response that
    // cannot be checked, fails only when one is. Both made-up rows must end in 3: a result of 0
    // would mean that the second certificate was taken as the issuer because of its name.
    const OcspRow rows[] = {
        {"good", "ca.pem", "good.der", false, true, 0, true, 0},
        {"revoked, status not required", "ca.pem", "revoked.der", false, false, 1, false, 60},
        {"unknown", "ca.pem", "unknown.der", false, false, 2, true, 0},
        {"unknown, status required", "ca.pem", "unknown.der", false, true, 2, false, 91},
        {"no staple", "ca.pem", nullptr, false, false, -1, true, 0},
        {"issuer not sent", nullptr, "good.der", false, false, 3, true, 0},
        {"issuer not sent, status required", nullptr, "good.der", false, true, 3, false, 91},
        {"insecure: no issuer to check against", "ca.pem", "good.der", true, false, 3, true, 0},
        {"made-up second certificate", "madeup.pem", "madeup.der", true, false, 3, true, 0},
        {"made-up second certificate, status required", "madeup.pem", "madeup.der", true, true, 3,
         false, 91},
    };
    for (const OcspRow& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server;
        ASSERT_TRUE(StartServer(&server, row.chain, row.response));
        uint16_t port = uint16_t(server.Port());
        // Shared by both connections below, so that they judge the staple under the same settings.
        auto configure = [&](ZTlsConnection* c) {
            c->AddTrustAnchor(reinterpret_cast<const uint8_t*>(caPem_.data()),
                              int32_t(caPem_.size()));
            c->SetInsecure(row.insecure);
            c->verifyStatus = row.verifyStatus;
        };
        NetLoop net;
        // -9 is in no row, so a callback that ends early cannot pass as a result.
        int32_t ocsp = -9, state = -1;
        // Starts as the opposite of what the row expects: an ASSERT in the callback leaves only
        // the callback, and the check after it must then fail.
        bool connected = !row.connects;
        net.Run([&] {
            // The steps alone keep the OCSP result even when they fail.
            ZTcpStream* stream = ConnectLoopback(net.Loop(), port);
            ASSERT_NE(stream, nullptr);
            ZTlsConnection steps(net.Loop());
            configure(&steps);
            ASSERT_TRUE(ZTlsConnectionSeam::RunHello13(&steps, stream, "localhost", 5000));
            // The return value is not checked, since rows that expect a refusal may fail here;
            // OcspResult is what counts.
            ZTlsConnectionSeam::RunVerifiedFlights13(&steps, "localhost", 5000);
            ocsp = steps.OcspResult();
            steps.Close();
            // A second connection to the same server shows what a caller of the whole connect
            // gets: success or not, and the result state.
            ZTlsConnection c(net.Loop());
            configure(&c);
            connected = c.ConnectWithServerName("127.0.0.1", port, "localhost", 5000);
            state = c.ResultState();
            // After a refused connect the OCSP result is not compared here; the steps above cover
            // it.
            if (connected) {
                EXPECT_EQ(c.OcspResult(), row.ocsp);
            }
        });
        EXPECT_EQ(ocsp, row.ocsp);
        EXPECT_EQ(connected, row.connects);
        EXPECT_EQ(state, row.state);
    }
}

} // namespace
