// Client certificates against nginx asking for one (ssl_verify_client on,
// trusting the test CA): a certificate the CA issued gets the page; none, a
// self-signed one, and one cleared again get nginx's 400.
#include <gtest/gtest.h>

#include <string>

#include "ZHttpTestClient.h"
#include "ZTestSupport.h"
#include "ZTlsPrivateKey.h"
#include "ZTlsTestKeys.h"

namespace {

// A P-256 client certificate "client" issued by the test CA.
bool MakeClientCertificate(const ztest::TestCa& ca) {
    std::string d = ca.dir;
    int code = 0;
    // Both openssl steps and the extension file are joined by &&, so a failure in one stops the
    // rest and shows up in code. The key is written without a passphrase because of -nodes. The
    // certificate comes out as DER, the format Load reads.
    ztest::RunCommand("cd " + d +
                          " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                          "-subj /CN=client -keyout client.key -out client.csr 2>&1 && printf "
                          "'extendedKeyUsage=clientAuth\\n' > client.ext && openssl x509 -req -in "
                          "client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
                          "client.ext -outform DER -out client.der 2>&1",
                      "", &code);
    return code == 0;
}

ZBytes AsBytes(const std::vector<uint8_t>& bytes) {
    return ZBytes::FromData(bytes.data(), uint32_t(bytes.size()));
}

// The CA directory and the nginx server are shared by the whole suite, while each test gets a loop
// of its own.
class ZHttpClientCertificate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // The CA has to come first: signing client.csr needs its key, and the nginx configuration
        // below points at its ca.pem.
        ASSERT_TRUE(ztest::MakeTestCa(&ca_, &error)) << error;
        ASSERT_TRUE(MakeClientCertificate(ca_));
        ASSERT_TRUE(ztest::MakeKeyAndCertificate(ca_.dir, "self", "p256"));
        server_ = new ztest::TestServer();
        // With ssl_verify_client on, nginx still completes the handshake when the certificate is
        // absent or untrusted and answers 400 over HTTP. That is why the tests expect Get to
        // succeed and look at the status.
        ztest::ServerSpec spec = ztest::NginxSpec(1, &ca_, "",
                                                  "    ssl_client_certificate " + ca_.dir +
                                                      "/ca.pem;\n    ssl_verify_client on;\n");
        spec.files.push_back({"www/small.txt", "hello client\n"});
        ASSERT_TRUE(server_->Start(spec, &error)) << error << server_->Log();
    }
    static void TearDownTestSuite() {
        delete server_;
        ztest::RemoveTree(ca_.dir);
    }
    std::string Url() const {
        return "https://localhost:" + std::to_string(server_->Port()) + "/small.txt";
    }
    // The chain and key of "client" or "self"; false when they do not load.
    static bool Load(const char* name, ZBytes* chain, ZTlsPrivateKey* key) {
        *chain = AsBytes(ztest::FileBytes(ca_.dir + "/" + name + ".der"));
        // An empty chain counts as a failure before the key is tried.
        return chain->Size() > 0 && ztest::LoadPrivateKey(ca_.dir + "/" + name + ".key", key);
    }

    static inline ztest::TestCa ca_;
    static inline ztest::TestServer* server_ = nullptr;
    ztest::NetLoop loop_;
};

TEST_F(ZHttpClientCertificate, ServerSeesWhatTheClientPresents) {
    struct Case {
        const char* name;
        const char* certificate; // nullptr: none set
        // When set, the case first fetches with the certificate and expects 200, then clears it.
        // The status field describes the request after that.
        bool clearBefore;
        int status;
    } cases[] = {
        {"issued by the CA", "client", false, 200},
        {"none", nullptr, false, 400},
        {"self-signed", "self", false, 400},
        {"issued, then cleared", "client", true, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ztest::RunWithClient(&loop_, ca_, [&](ZHttpClient* client) {
            client->keepAlive = true;
            if (c.certificate) {
                ZBytes chain;
                ZTlsPrivateKey key;
                ASSERT_TRUE(Load(c.certificate, &chain, &key));
                ASSERT_TRUE(client->SetClientCertificate(chain, key));
                // The key is wiped before any request is made, so the 200 also shows that the
                // client does not depend on the caller's copy.
                ZTlsPrivateKey::Wipe(&key);
            }
            ZHttpResponse r;
            if (c.clearBefore) {
                // With keepAlive on, this request can leave open a connection that nginx has
                // already accepted. If clearing the certificate kept that connection, the next Get
                // could reuse it and see 200 instead of 400, hence the check on HasCurrentTls.
                ASSERT_TRUE(client->Get(Url().c_str(), &r, 5000));
                ASSERT_EQ(r.status, 200);
                client->ClearClientCertificate();
                EXPECT_FALSE(client->HasCurrentTls());
            }
            ASSERT_TRUE(client->Get(Url().c_str(), &r, 5000)) << client->LastError();
            EXPECT_EQ(r.status, c.status);
            if (c.status == 200) {
                EXPECT_EQ(ztest::BodyText(r.body), "hello client\n");
            }
        }));
    }
}

TEST_F(ZHttpClientCertificate, RefusesAKeyThatIsNotTheChains) {
    ASSERT_TRUE(ztest::RunWithClient(&loop_, ca_, [&](ZHttpClient* client) {
        ZBytes chain, otherChain;
        ZTlsPrivateKey key, otherKey, none;
        ASSERT_TRUE(Load("client", &chain, &key));
        ASSERT_TRUE(Load("self", &otherChain, &otherKey));
        // Both keys are P-256, so comparing key types would not be enough to notice this mismatch.
        EXPECT_FALSE(client->SetClientCertificate(chain, otherKey));
        EXPECT_FALSE(client->SetClientCertificate(chain, none));
        EXPECT_FALSE(client->SetClientCertificate(ZBytes(), key));
        // Nothing was set: the server gets no certificate.
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Url().c_str(), &r, 5000));
        EXPECT_EQ(r.status, 400);
        // Issuer first, leaf last: the client puts the chain in order.
        std::vector<uint8_t> both = ztest::FileBytes(ca_.dir + "/self.der");
        std::vector<uint8_t> leaf = ztest::FileBytes(ca_.dir + "/client.der");
        both.insert(both.end(), leaf.begin(), leaf.end());
        EXPECT_TRUE(client->SetClientCertificate(AsBytes(both), key));
        ASSERT_TRUE(client->Get(Url().c_str(), &r, 5000));
        EXPECT_EQ(r.status, 200);
    }));
}

} // namespace
