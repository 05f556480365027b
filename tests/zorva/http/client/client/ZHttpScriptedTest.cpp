// The HTTP/1.1 exchange against a python server that answers with exact
// bytes, over each routine: plain TCP, TLS 1.3 (a test CA trusted through
// the client's anchors), and plain http through a proxy reached over TLS
// (stunnel in front of the same server, which also takes absolute targets).
#include <gtest/gtest.h>

#include <string>

#include "ZHttpTestClient.h"
#include "ZNetTestPeer.h"

namespace {

struct Expect {
    const char* path;
    const char* method;
    bool ok;
    int32_t status;
    const char* body;
    int32_t lastError;
    bool truncated;
};

enum Routine { kPlain, kTls, kTlsProxy };

class ZHttpScripted : public ztest::ScriptedSuite<::testing::TestWithParam<Routine>> {
protected:
    bool Tls() const { return GetParam() == kTls; }
    bool ViaProxy() const { return GetParam() == kTlsProxy; }
    std::string Url(const std::string& path) const {
        return Tls() ? peers_->TlsUrl(path) : peers_->PlainUrl(path);
    }
    // A client on this routine.
    void WithClient(const std::function<void(ZHttpClient*)>& body) {
        ScriptedSuite::WithClient([&](ZHttpClient* client) {
            if (ViaProxy()) {
                client->httpProxyHost.SetCString("127.0.0.1");
                client->httpProxyPort = uint16_t(peers_->tlsProxy.Port());
                client->proxyOverTls = true;
                client->proxyInsecure = true; // the proxy's TLS takes no anchors
            }
            body(client);
        });
    }
};

TEST_P(ZHttpScripted, ResponsesByCase) {
    const Expect cases[] = {
        {"/echo", "GET", true, 200, "GET ", 0, false},
        {"/cl2same", "GET", true, 200, "hello", 0, false},
        {"/cl2diff", "GET", false, 200, "", 1, false},
        {"/chunkext", "GET", true, 200, "aaaaaaaaaaaaaaaaaaaaaaaaaa", 0, false},
        {"/chunkbad", "GET", false, 200, "", 56, false},
        {"/early", "GET", false, 200, "0123456789", 18, true},
        {"/interim", "GET", true, 200, "final", 0, false},
        {"/echo", "HEAD", true, 200, "", 0, false},
        {"/close-notify", "GET", true, 200, "until the end", 0, false},
        {"/missing", "GET", true, 404, "missing", 0, false},
    };
    for (const Expect& c : cases) {
        WithClient([&](ZHttpClient* client) {
            ZHttpResponse r;
            bool ok = client->Perform(c.method, Url(c.path).c_str(), nullptr, 0, nullptr, nullptr,
                                      -1, nullptr, &r, 5000);
            EXPECT_EQ(ok, c.ok) << c.path;
            EXPECT_EQ(r.status, c.status) << c.path;
            EXPECT_EQ(ztest::BodyText(r.body), c.body) << c.path;
            EXPECT_EQ(client->LastError(), c.lastError) << c.path;
            EXPECT_EQ(r.truncated != 0, c.truncated) << c.path;
            EXPECT_EQ(r.newConnection, 1);
        });
    }
}

// Over TLS a body that runs to the close is complete only with close_notify;
// plain http ends at the close.
TEST_P(ZHttpScripted, CloseWithoutCloseNotify) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        bool ok = client->Get(Url("/close-raw").c_str(), &r, 5000);
        EXPECT_EQ(ok, !Tls());
        EXPECT_EQ(client->LastError(), Tls() ? 18 : 0);
        EXPECT_EQ(r.truncated != 0, Tls());
        EXPECT_EQ(ztest::BodyText(r.body), "until the end");
    });
}

TEST_P(ZHttpScripted, BodiesUploadsAndContinue) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        const uint8_t body[] = "payload";
        ASSERT_TRUE(client->Perform("PUT", Url("/echo").c_str(), body, 7, nullptr, nullptr, -1,
                                    "text/plain", &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), "PUT payload");
        if (ViaProxy()) {
            // That routine takes buffer bodies only.
            EXPECT_FALSE(client->Perform(
                "POST", Url("/echo").c_str(), nullptr, 0,
                [](uint8_t*, int32_t, void*) { return 0; }, nullptr, -1, nullptr, &r, 5000));
            EXPECT_EQ(client->LastError(), 7);
            return;
        }
        // Chunked upload from a callback, then a sized one.
        struct Source {
            int calls = 0;
        } source;
        auto upload = [](uint8_t* buffer, int32_t capacity, void* user) -> int32_t {
            Source* s = static_cast<Source*>(user);
            if (s->calls++ >= 3) return 0;
            memcpy(buffer, "abc", 3);
            return capacity >= 3 ? 3 : 0;
        };
        ASSERT_TRUE(client->Perform("POST", Url("/echo").c_str(), nullptr, 0, upload, &source, -1,
                                    nullptr, &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), "POST abcabcabc");
        source.calls = 0;
        ASSERT_TRUE(client->Perform("POST", Url("/echo").c_str(), nullptr, 0, upload, &source, 6,
                                    nullptr, &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), "POST abcabc");
        // 100 and the final head in one read; 417 skips the body.
        client->expectContinue = true;
        ASSERT_TRUE(client->Perform("POST", Url("/echo").c_str(), body, 7, nullptr, nullptr, -1,
                                    nullptr, &r, 5000));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(ztest::BodyText(r.body), "continued");
        ASSERT_TRUE(client->Perform("POST", Url("/417").c_str(), body, 7, nullptr, nullptr, -1,
                                    nullptr, &r, 5000));
        EXPECT_EQ(r.status, 417);
    });
}

TEST_P(ZHttpScripted, KeepAliveReusesAndRetriesOnce) {
    WithClient([&](ZHttpClient* client) {
        client->keepAlive = true;
        ZHttpResponse a, b;
        ASSERT_TRUE(client->Get(Url("/conn").c_str(), &a, 5000));
        ASSERT_TRUE(client->Get(Url("/conn").c_str(), &b, 5000));
        if (ViaProxy()) {
            // The proxy's connection is closed after every exchange.
            EXPECT_NE(ztest::BodyText(a.body), ztest::BodyText(b.body));
            EXPECT_EQ(b.newConnection, 1);
            return;
        }
        EXPECT_EQ(ztest::BodyText(a.body), ztest::BodyText(b.body));
        EXPECT_EQ(b.newConnection, 0);
        // The server drops the kept connection while idle: the next request
        // fails on it before any byte and is retried once on a new one.
        ASSERT_TRUE(client->Get(Url("/idle-close").c_str(), &a, 5000));
        ztest::SleepOnLoop(client->Loop(), 500);
        uint64_t before = client->requestsMade;
        ASSERT_TRUE(client->Get(Url("/conn").c_str(), &b, 5000));
        EXPECT_EQ(b.newConnection, 1);
        EXPECT_EQ(client->LastError(), 0);
        // A plain stream already saw the close while idle and is not reused;
        // the TLS connection learns it only from the failed read.
        EXPECT_EQ(client->requestsMade - before, Tls() ? 2u : 1u);
        client->keepAlive = false;
        ASSERT_TRUE(client->Get(Url("/conn").c_str(), &a, 5000));
        ASSERT_TRUE(client->Get(Url("/conn").c_str(), &b, 5000));
        EXPECT_NE(ztest::BodyText(a.body), ztest::BodyText(b.body));
    });
}

TEST_P(ZHttpScripted, HstsOnlyOverTls) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Url("/hsts").c_str(), &r, 5000));
        EXPECT_EQ(r.hstsMaxAge, 1000);
        EXPECT_EQ(client->hsts.Count(), Tls() ? 1 : 0);
    });
}

TEST_P(ZHttpScripted, RequestHeadOnTheWire) {
    WithClient([&](ZHttpClient* client) {
        client->SetUserAgent("ua/1");
        ASSERT_TRUE(client->AddHeader("X-One: 1"));
        EXPECT_FALSE(client->AddHeader("X-Bad: \n"));
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Url("/head").c_str(), &r, 5000));
        std::string host = Tls() ? "localhost:" + std::to_string(peers_->tls.Port())
                                 : "127.0.0.1:" + std::to_string(peers_->plain.Port());
        std::string target = ViaProxy() ? Url("/head") : "/head";
        EXPECT_EQ(ztest::BodyText(r.body),
                  "GET " + target + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUser-Agent: ua/1\r\nAccept: */*\r\nConnection: close\r\nX-One: 1");
    });
}

TEST_P(ZHttpScripted, CookiesGoBackWhenEnabled) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Url("/setcookie").c_str(), &r, 5000));
        ASSERT_TRUE(client->Get(Url("/head").c_str(), &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body).find("Cookie"), std::string::npos);
        client->cookiesEnabled = true;
        ASSERT_TRUE(client->Get(Url("/setcookie").c_str(), &r, 5000));
        EXPECT_STREQ(r.setCookie.CStr(), "b=2");
        ASSERT_TRUE(client->Get(Url("/head").c_str(), &r, 5000));
        EXPECT_NE(ztest::BodyText(r.body).find("\r\nCookie: a=1; b=2"), std::string::npos);
    });
}

TEST_P(ZHttpScripted, TimeOutAndRefusedConnect) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        std::string url = std::string(Tls() ? "https" : "http") +
                          "://127.0.0.1:" + std::to_string(ztest::RefusingPort()) + "/";
        uint16_t proxyPort = client->httpProxyPort;
        if (ViaProxy()) client->httpProxyPort = ztest::RefusingPort();
        EXPECT_FALSE(client->Get(url.c_str(), &r, 3000));
        EXPECT_EQ(client->LastError(), 7);
        client->httpProxyPort = proxyPort;
        EXPECT_FALSE(client->Get(Url("/stall").c_str(), &r, 1000));
        EXPECT_EQ(client->LastError(), 28);
        EXPECT_EQ(ztest::BodyText(r.body), "abc");
    });
}

// A server that sends a byte every 250 ms never lets one read time out;
// the request still ends at its time-out (bound: + 10 % and 300 ms for
// loaded CI machines).
TEST_P(ZHttpScripted, TricklingServerEndsAtTheRequestTimeOut) {
    WithClient([&](ZHttpClient* client) {
        for (const char* path : {"/trickle-head", "/trickle-body"}) {
            SCOPED_TRACE(path);
            ZHttpResponse r;
            int64_t start = ztest::NowMs();
            EXPECT_FALSE(client->Get(Url(path).c_str(), &r, 2000));
            int64_t elapsed = ztest::NowMs() - start;
            EXPECT_EQ(client->LastError(), 28);
            EXPECT_GE(elapsed, 1950);
            EXPECT_LE(elapsed, 2200 + 300);
        }
    });
}

// Alt-Svc (HTTP/2 offered, HTTP/1.1 spoken) and resolve overrides send a
// request to another address under the origin's name; Alt-Svc only as
// learnt over TLS, overrides on direct routes only.
TEST_P(ZHttpScripted, AltSvcAndOverrideRoutes) {
    ztest::TestServer other;
    std::string error;
    ASSERT_TRUE(other.Start(ztest::ScriptedHttpSpec(Tls() ? &peers_->ca : nullptr), &error))
        << error;
    int ownPort = Tls() ? peers_->tls.Port() : peers_->plain.Port();
    WithClient([&](ZHttpClient* client) {
        client->altSvcEnabled = true;
        client->http2Mode = 1;
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Url("/altsvc?" + std::to_string(other.Port())).c_str(), &r, 5000));
        ASSERT_TRUE(client->Get(Url("/port").c_str(), &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), std::to_string(Tls() ? other.Port() : ownPort));
    });
    WithClient([&](ZHttpClient* client) {
        std::string host = Tls() ? "localhost" : "127.0.0.1";
        client->resolveOverrides.SetCString(
            (host + "\t" + std::to_string(ownPort) + "\t\t" + std::to_string(other.Port()))
                .c_str());
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Url("/port").c_str(), &r, 5000));
        // A proxy route connects to the proxy, never to an override.
        EXPECT_EQ(ztest::BodyText(r.body), std::to_string(ViaProxy() ? ownPort : other.Port()));
    });
}

std::string RoutineName(const ::testing::TestParamInfo<Routine>& info) {
    static const char* const kNames[] = {"Plain", "Tls", "TlsProxy"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Routes, ZHttpScripted, ::testing::Values(kPlain, kTls, kTlsProxy),
                         RoutineName);

} // namespace
