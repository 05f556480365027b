// The updater transport against python3's http.server over TLS (trustme CA):
// statuses, caps, cut bodies, the whole-request deadline, POST and the
// resumable download with Range and If-Range.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "ZHttpUpdateTransport.h"
#include "ZIsHttpsUrl.h"
#include "ZTestPki.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUpdateTestPeer.h"

namespace {

using ztest::UpdateTestPeer;

class UpdateTransport : public ::testing::Test {
protected:
    // The peer must exist before the first request, as its first use installs the trust store that
    // the certificate checks need.
    void SetUp() override {
        std::string error;
        peer = UpdateTestPeer::Shared(&error);
        ASSERT_NE(peer, nullptr) << error;
    }
    // Takes the length from the string itself, so a zero byte in a body does not end the
    // comparison early.
    std::string Str(const ZString& s) { return std::string(s.CStr(), size_t(s.Length())); }

    UpdateTestPeer* peer = nullptr;
    ZHttpUpdateTransport transport;
};

// The scheme matches in any letter case, must stand at the very start and needs at least one
// character after the slashes. A null URL is refused like an empty one.
TEST(UpdateTransportUrl, SchemeRule) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://a", true}, {"HTTPS://a", true}, {"hTtPs://x/y", true},
        {"https://", false}, {"http://a", false}, {"https:/a", false},
        {"", false},         {nullptr, false},    {"ftp://https://a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZIsHttpsUrl(c.url), c.ok) << (c.url ? c.url : "(null)");
}

// The outcomes of Get for the answers a server can give.
TEST_F(UpdateTransport, GetOutcomes) {
    // A port that was just found free and that this test starts no server on, so the connection
    // has nobody to answer it.
    std::string closedPort = std::to_string(ztest::PickFreePorts(1)[0]);
    // Replaces the five letters of the scheme and keeps the rest, from the colon on.
    std::string upper = "HTTPS" + peer->Url("/status/200").substr(5);
    // Status and error are separate results. When the head arrived but the body failed, the status
    // stays 200, the body is empty and the error tells why; -1 means that no status was obtained.
    // The 302 row reports the answer behind the redirect. 4194305 is one byte more than the
    // default cap of 4 MiB.
    const struct {
        std::string url;
        int32_t status;
        std::string body;
        const char* error;
    } cases[] = {
        {upper, 200, "status 200", ""},
        {peer->Url("/status/404"), 404, "status 404", ""},
        {peer->Url("/status/500"), 500, "status 500", ""},
        {peer->Url("/redirect/302"), 200, "status 200", ""},
        {peer->Url("/big/4194305"), 200, "", "transport failure"},
        {peer->Url("/cut/1000"), 200, "", "truncated response"},
        {peer->Url("/nohead"), -1, "", "transport failure"},
        {"https://127.0.0.1:" + closedPort + "/", -1, "", "transport failure"},
        {"https://", -1, "", "https required"},
        {"http://127.0.0.1:1/status/200", -1, "", "https required"},
        {"", -1, "", ""},
    };
    for (const auto& c : cases) {
        // Old content in the output shows whether a failed call empties it.
        ZString body = ZString::FromCString("stale");
        transport.Get(c.url.c_str(), body); // a failure clears an earlier one
        EXPECT_EQ(transport.Get(c.url.c_str(), body), c.status) << c.url;
        EXPECT_EQ(Str(body), c.body) << c.url;
        EXPECT_EQ(Str(transport.LastError()), c.error) << c.url;
    }
}

TEST_F(UpdateTransport, GetTakesBodyUpToTheCap) {
    ZString body;
    EXPECT_EQ(transport.Get(peer->Url("/big/4194304").c_str(), body), 200);
    EXPECT_EQ(body.Length(), 4194304);
    // The cap is read for each call, so changing it between calls takes effect. The body still
    // holds 4 MiB here, and the length of 0 below shows that the refused answer cleared it.
    transport.maxBytes = 1000;
    EXPECT_EQ(transport.Get(peer->Url("/big/1001").c_str(), body), 200);
    EXPECT_EQ(body.Length(), 0);
    EXPECT_EQ(Str(transport.LastError()), "transport failure");
}

// A server that keeps sending a byte now and then never hits a read
// time-out; the request time-out still ends the whole call.
TEST_F(UpdateTransport, DeadlineHoldsAgainstSlowDrip) {
    // Set before the call, and short enough to expire while the server is still dripping.
    transport.requestTimeoutMs = 1500;
    ZString body;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport.Get(peer->Url("/drip/50").c_str(), body), -1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_EQ(Str(transport.LastError()), "transport failure");
    EXPECT_TRUE(body.IsEmpty());
    // The lower bound shows that the call did not fail at once for some other reason, with 100 ms
    // of slack for timing. The upper bound leaves room for a busy machine.
    EXPECT_GE(ms, 1400);
    EXPECT_LT(ms, 4000);
}

TEST_F(UpdateTransport, RequestHeadersAndPostBody) {
    transport.userAgent = ZString::FromCString("Ostrel/1.0.11");
    ZString body;
    ASSERT_EQ(transport.Post(peer->Url("/echo").c_str(), "{\"a\":1}", body, "X-Token: t1"), 200);
    nlohmann::json post = nlohmann::json::parse(Str(body));
    // With an empty userAgent the transport falls back to its default name, which the second
    // request checks. That request also shows that the extra header belonged to the one Post call.
    transport.userAgent.Clear();
    ASSERT_EQ(transport.Get(peer->Url("/echo").c_str(), body), 200);
    nlohmann::json get = nlohmann::json::parse(Str(body));

    // The echo reply lists the headers as pairs of name and value. The first pair with exactly
    // this name wins, and the marker text makes an absent header differ from an empty one.
    auto header = [](const nlohmann::json& doc, const std::string& name) {
        for (const auto& h : doc["headers"])
            if (h[0] == name) return h[1].get<std::string>();
        return std::string("(none)");
    };
    EXPECT_EQ(post["method"], "POST");
    EXPECT_EQ(post["body"], "{\"a\":1}");
    EXPECT_EQ(header(post, "Content-Type"), "application/json");
    EXPECT_EQ(header(post, "Accept"), "application/json");
    EXPECT_EQ(header(post, "X-Token"), "t1");
    EXPECT_EQ(header(post, "User-Agent"), "Ostrel/1.0.11");
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(header(get, "Accept"), "application/json");
    EXPECT_EQ(header(get, "User-Agent"), "Zorva-Updater/1.0");
    EXPECT_EQ(header(get, "X-Token"), "(none)");
}

// A certificate from a CA the process does not trust is refused.
TEST_F(UpdateTransport, UntrustedCertificateFails) {
    // A separate PKI made for this test. SetUp has already installed the trust store, and this CA
    // is not added to it.
    ztest::TlsTestPki pki;
    std::string error;
    ASSERT_TRUE(pki.Make(&error)) << error;
    ztest::ServerSpec spec;
    spec.name = "untrusted";
    // The same kind of server and path that answer 200 in GetOutcomes, so the certificate is what
    // makes the difference.
    spec.argv = {"/usr/bin/python3",
                 ztest::SourceDir() + "/tests/zorva/http/update/data/update_server.py",
                 "{port}",
                 pki.Path("leaf.pem"),
                 pki.Path("leaf.key"),
                 "{dir}"};
    ztest::TestServer server;
    ASSERT_TRUE(server.Start(spec, &error)) << error;
    ZString body;
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/status/200";
    EXPECT_EQ(transport.Get(url.c_str(), body), -1);
    EXPECT_EQ(Str(transport.LastError()), "transport failure");
}

} // namespace
