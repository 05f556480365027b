// The client against nginx: every route (direct, resolve override, SOCKS4,
// SOCKS4a, SOCKS5, forward proxy or CONNECT, a proxy reached over TLS), for
// http and https URLs, returns what the direct one does; decoded bodies equal curl --compressed;
// the pool on an injected clock.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ZHttpTestClient.h"
#include "ZNetTestServers.h"

namespace {

// The loop stops with the first line that reaches 200000 bytes, so the text runs at most 30 bytes
// over. The repeated wording makes it shrink well under gzip, and its size is what the body cap
// and the rate limit are measured against.
std::string MakeText() {
    std::string t;
    for (int i = 0; t.size() < 200000; i++)
        t += "line " + std::to_string(i) + " of compressible text\n";
    return t;
}

// FakeClock takes no argument, so its time has to live in a global. Only the pool test moves it,
// and only forwards.
int64_t gFakeNow = 0;
int64_t FakeClock() {
    return gFakeNow;
}

class ZHttpNginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(ztest::MakeTestCa(&ca_, &error)) << error;
        text_ = MakeText();
        plain_ = new ztest::TestServer();
        tls_ = new ztest::TestServer();
        // Both servers carry the same files, so a test can expect the same answer from either. The
        // plain one gets eight ports and no CA, the TLS one a single port and the test CA.
        for (ztest::TestServer* s : {plain_, tls_}) {
            ztest::ServerSpec spec =
                ztest::NginxSpec(s == plain_ ? 8 : 1, s == tls_ ? &ca_ : nullptr);
            spec.files.push_back({"www/small.txt", "hello nginx\n"});
            spec.files.push_back({"www/text.txt", text_});
            ASSERT_TRUE(s->Start(spec, &error)) << error << s->Log();
        }
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete tls_;
        ztest::RemoveTree(ca_.dir);
    }
    // The index picks one of the eight ports. Another port is another origin, which is how the
    // pool test gets eight of them from one server.
    std::string PlainUrl(const std::string& path, int index = 0) const {
        return "http://127.0.0.1:" + std::to_string(plain_->Port(index)) + path;
    }
    std::string TlsUrl(const std::string& path) const {
        return "https://localhost:" + std::to_string(tls_->Port()) + path;
    }
    // A failed ASSERT in here or in the body ends only that function, and the calling test goes
    // on.
    void WithClient(const std::function<void(ZHttpClient*)>& body) {
        ASSERT_TRUE(ztest::RunWithClient(&loop_, ca_, body));
    }

    static ztest::TestCa ca_;
    static std::string text_;
    static ztest::TestServer* plain_;
    static ztest::TestServer* tls_;
    ztest::NetLoop loop_;
};

// Static storage starts zeroed, so the pointers are null until set-up fills them and tear-down may
// delete them even if set-up stopped early.
ztest::TestCa ZHttpNginx::ca_;
std::string ZHttpNginx::text_;
ztest::TestServer* ZHttpNginx::plain_;
ztest::TestServer* ZHttpNginx::tls_;

// The proxies of the route tables; SOCKS4a with a name needs a proxy that
// resolves it, which OpenSSH's dynamic forwarding does and dante does not.
struct Proxies {
    // Members are destroyed in reverse order, so stunnel goes before the tinyproxy it forwards to
    // and socks4a before the sshd it tunnels through.
    ztest::TestServer dante, socks5, tinyproxy, tinyproxyLogin, stunnel, sshd, socks4a;
    bool Start(const ztest::TestCa& ca, std::string* error) {
        ztest::SshKeyPair hostKey, clientKey;
        // The order matters: stunnel needs the port of a running tinyproxy, and socks4a needs the
        // port of sshd and the key it accepts. The first failure ends the chain and leaves its
        // message in error.
        return dante.Start(ztest::DanteSpec(), error) &&
               socks5.Start(ztest::MicrosocksSpec("user", "pass word"), error) &&
               tinyproxy.Start(ztest::TinyproxySpec(), error) &&
               tinyproxyLogin.Start(ztest::TinyproxySpec("webuser", "s3cret"), error) &&
               stunnel.Start(ztest::StunnelSpec(ca, tinyproxy.Port()), error) &&
               ztest::MakeSshKeyPair(&hostKey, error) && ztest::MakeSshKeyPair(&clientKey, error) &&
               sshd.Start(ztest::SshdSpec(hostKey, clientKey), error) &&
               socks4a.Start(ztest::SshDynamicSpec(sshd.Port(), clientKey), error);
    }
};

TEST_F(ZHttpNginx, EveryRouteGivesTheDirectAnswer) {
    Proxies p;
    std::string error;
    ASSERT_TRUE(p.Start(ca_, &error)) << error;
    struct Route {
        const char* name;
        // The setters hold references to p and the fixture, so they may only run while this test
        // does. Nothing undoes what they set, so each route relies on RunWithClient handing it an
        // unconfigured client.
        std::function<void(ZHttpClient*)> set;
        bool plain, tls; // the URL kinds the route serves
    };
    const Route routes[] = {
        {"direct", [](ZHttpClient*) {}, true, true},
        {"override",
         [&](ZHttpClient* c) {
             // Names under .invalid are reserved and do not resolve in DNS, so an answer proves
             // the override was used. The first line is for another name and has to be passed
             // over.
             c->resolveOverrides.SetCString(
                 ("other.invalid\t0\t\t1\nexample.invalid\t0\t127.0.0.1\t" +
                  std::to_string(plain_->Port()))
                     .c_str());
         },
         true, false},
        {"socks5",
         [&](ZHttpClient* c) {
             c->socks5Host.SetCString("127.0.0.1");
             c->socks5Port = uint16_t(p.socks5.Port());
             c->socks5User.SetCString("user");
             c->socks5Password.SetCString("pass word");
         },
         true, true},
        {"socks4",
         [&](ZHttpClient* c) {
             c->socks4Host.SetCString("127.0.0.1");
             c->socks4Port = uint16_t(p.dante.Port());
             // Plain SOCKS4 carries only an IPv4 address, so the client has to resolve localhost
             // itself before asking the proxy.
             c->socks4RemoteResolve = false;
         },
         true, true},
        {"socks4a",
         [&](ZHttpClient* c) {
             c->socks4Host.SetCString("127.0.0.1");
             c->socks4Port = uint16_t(p.socks4a.Port());
         },
         true, true},
        {"forward proxy or CONNECT",
         [&](ZHttpClient* c) {
             c->httpProxyHost.SetCString("127.0.0.1");
             c->httpProxyPort = uint16_t(p.tinyproxy.Port());
         },
         true, true},
        {"CONNECT with a login",
         [&](ZHttpClient* c) {
             c->httpProxyHost.SetCString("127.0.0.1");
             c->httpProxyPort = uint16_t(p.tinyproxyLogin.Port());
             c->proxyAuthorization.SetCString("Basic d2VidXNlcjpzM2NyZXQ="); // webuser:s3cret
         },
         false, true},
        {"proxy over TLS",
         [&](ZHttpClient* c) {
             c->httpProxyHost.SetCString("127.0.0.1");
             c->httpProxyPort = uint16_t(p.stunnel.Port());
             // stunnel accepts the TLS connection and passes it on to tinyproxy. Without
             // proxyInsecure the same set-up fails, as the first refusal below shows.
             c->proxyOverTls = true;
             c->proxyInsecure = true;
         },
         true, false},
    };
    for (const Route& route : routes) {
        for (bool tls : {false, true}) {
            if (!(tls ? route.tls : route.plain)) continue;
            WithClient([&](ZHttpClient* client) {
                route.set(client);
                ZHttpResponse r;
                std::string url = tls ? TlsUrl("/small.txt") : PlainUrl("/small.txt");
                // This route needs a host name to override; PlainUrl uses a literal address, which
                // would leave nothing to resolve.
                if (std::string(route.name) == "override")
                    url = "http://example.invalid:" + std::to_string(plain_->Port()) + "/small.txt";
                SCOPED_TRACE(std::string(route.name) + " " + url);
                ASSERT_TRUE(client->Get(url.c_str(), &r, 10000)) << client->LastError();
                EXPECT_EQ(r.status, 200);
                EXPECT_EQ(ztest::BodyText(r.body), "hello nginx\n");
                // rfind with position 0 tests for a prefix. It shows that the answer came from
                // nginx and not from a proxy's own page.
                EXPECT_EQ(std::string(r.server.CStr()).rfind("nginx", 0), 0u);
            });
        }
    }
    // Refusals: the proxy over TLS verifies its certificate unless told
    // otherwise and takes no https URL; CONNECT without the right login gets
    // 407; a SOCKS5 proxy that is not there. Each is a connect failure.
    struct Refusal {
        const char* name;
        std::function<void(ZHttpClient*)> set;
        bool tls;
        int32_t error;
    };
    auto overTls = [&](ZHttpClient* c) {
        c->httpProxyHost.SetCString("127.0.0.1");
        c->httpProxyPort = uint16_t(p.stunnel.Port());
        c->proxyOverTls = true;
    };
    auto connectLogin = [&](const char* authorization) {
        // The pointer is captured by value because the parameter is gone once connectLogin
        // returns. The text behind it must last until the refusals run, which string literals do.
        return [&p, authorization](ZHttpClient* c) {
            c->httpProxyHost.SetCString("127.0.0.1");
            c->httpProxyPort = uint16_t(p.tinyproxyLogin.Port());
            c->proxyAuthorization.SetCString(authorization);
        };
    };
    const Refusal refusals[] = {
        {"proxy over TLS, unverified", overTls, false, 60},
        {"proxy over TLS, https", overTls, true, 7},
        {"CONNECT, wrong login", connectLogin("Basic d2VidXNlcjp3cm9uZw=="), true, 7},
        {"CONNECT, no login", connectLogin(""), true, 7},
        {"SOCKS5 proxy absent",
         [](ZHttpClient* c) {
             c->socks5Host.SetCString("127.0.0.1");
             // This counts on nothing listening on port 9 of the loopback address.
             c->socks5Port = 9;
         },
         true, 7},
    };
    for (const Refusal& refusal : refusals) {
        WithClient([&](ZHttpClient* client) {
            refusal.set(client);
            ZHttpResponse r;
            std::string url = refusal.tls ? TlsUrl("/small.txt") : PlainUrl("/small.txt");
            EXPECT_FALSE(client->Get(url.c_str(), &r, 10000)) << refusal.name;
            EXPECT_EQ(client->LastError(), refusal.error) << refusal.name;
        });
    }
}

TEST_F(ZHttpNginx, DecodedBodiesEqualCurl) {
    std::string curl = ztest::Run("curl -s --compressed " + PlainUrl("/text.txt"));
    ASSERT_EQ(curl, text_);
    for (bool tls : {false, true}) {
        WithClient([&](ZHttpClient* client) {
            // The header is set by the caller while decodeContent is still unset, so the body is
            // handed over as it arrived: labelled gzip and smaller than the text.
            client->AddHeader("Accept-Encoding: gzip");
            ZHttpResponse r;
            std::string url = tls ? TlsUrl("/text.txt") : PlainUrl("/text.txt");
            ASSERT_TRUE(client->Get(url.c_str(), &r, 10000));
            EXPECT_STREQ(r.contentEncoding.CStr(), "gzip");
            EXPECT_LT(r.body.Size(), int32_t(text_.size()));
            client->decodeContent = true;
            ASSERT_TRUE(client->Get(url.c_str(), &r, 10000));
            // The encoding is emptied once the body is decoded, so the field describes the bytes
            // the caller really holds.
            EXPECT_TRUE(r.contentEncoding.IsEmpty());
            EXPECT_EQ(ztest::BodyText(r.body), curl);
            // A cap below the decoded size keeps the body encoded.
            client->maxBodyBytes = 100000;
            // The decoded text is about twice the cap, yet the request succeeds; the gzip label
            // tells the caller that decoding was not done.
            ASSERT_TRUE(client->Get(url.c_str(), &r, 10000));
            EXPECT_STREQ(r.contentEncoding.CStr(), "gzip");
        });
    }
}

TEST_F(ZHttpNginx, PoolEvictsExpiresAndKeepsSettings) {
    WithClient([&](ZHttpClient* client) {
        client->keepAlive = true;
        client->clock = FakeClock;
        ZHttpResponse r;
        auto get = [&](int index) {
            // Each request gets its own second, so the order of last use, which decides what is
            // evicted, has no ties.
            gFakeNow += 1000;
            EXPECT_TRUE(client->Get(PlainUrl("/small.txt", index).c_str(), &r, 5000));
            return r.newConnection;
        };
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(get(i), 1);
        // Origins 0..7 were used; 7 is current, six are parked, 0 was evicted.
        EXPECT_EQ(client->PooledCount(), 6);
        // Parking 7 would make seven idle connections, so the oldest, 1, goes. That leaves 2 to 7
        // parked and 0 current.
        EXPECT_EQ(get(0), 1);                // evicted
        // The current connection is parked before the wanted one is taken out. Adding 0 to 2 to 7
        // makes seven, so 2 is evicted; taking 7 then leaves 3, 4, 5, 6 and 0. Taking 7 first
        // would have spared 2 and left six.
        EXPECT_EQ(get(7), 0);                // parked, taken back
        EXPECT_EQ(client->PooledCount(), 5); // 0 parked, 2 evicted, 7 taken
        gFakeNow += 90001;
        // Origin 3 was still parked, so the new connection comes from its age and not from
        // eviction. With the clock starting at 0, it was last used at 4000 and is asked for again
        // at 101001.
        EXPECT_EQ(get(3), 1); // idle too long
        EXPECT_EQ(get(3), 0);
        client->bindAddress.SetCString("127.0.0.1"); // other settings: not reused
        EXPECT_EQ(get(3), 1);
        client->ClosePool();
        EXPECT_EQ(client->PooledCount(), 0);
    });
}

TEST_F(ZHttpNginx, ThrottleTraceAndProgress) {
    WithClient([&](ZHttpClient* client) {
        struct Seen {
            std::string head;
            int64_t done = 0, total = 0;
        } seen;
        // The callbacks capture nothing and reach seen through the user pointer. Body data is
        // ignored, and each new head replaces the one before.
        client->traceCallback = [](bool head, const uint8_t* data, int32_t length, void* user) {
            if (head) static_cast<Seen*>(user)->head.assign((const char*)data, size_t(length));
        };
        client->traceUser = &seen;
        // Each call overwrites the last, so the checks below see the final report, where done has
        // caught up with total.
        client->progressCallback = [](int64_t done, int64_t total, void* user) {
            static_cast<Seen*>(user)->done = done;
            static_cast<Seen*>(user)->total = total;
        };
        client->progressUser = &seen;
        // About 200000 bytes at this rate take 500 ms; the check below asks for 400 and so leaves
        // some slack.
        client->downloadRateLimit = 400000;
        ZHttpResponse r;
        int64_t start = ztest::NowMs();
        ASSERT_TRUE(client->Get(TlsUrl("/text.txt").c_str(), &r, 10000));
        EXPECT_GE(ztest::NowMs() - start, 400); // 200 kB at 400 kB/s
        EXPECT_EQ(ztest::BodyText(r.body), text_);
        EXPECT_EQ(seen.done, int64_t(text_.size()));
        EXPECT_EQ(seen.total, int64_t(text_.size()));
        EXPECT_EQ(seen.head.rfind("GET /text.txt HTTP/1.1\r\nHost: localhost:", 0), 0u);
        // The trace must include the blank line that ends the request head.
        EXPECT_EQ(seen.head.substr(seen.head.size() - 4), "\r\n\r\n");
    });
}

TEST_F(ZHttpNginx, KeepAliveOverTls) {
    WithClient([&](ZHttpClient* client) {
        client->keepAlive = true;
        ZHttpResponse r;
        for (int i = 0; i < 20; i++) {
            ASSERT_TRUE(client->Get(TlsUrl("/small.txt").c_str(), &r, 5000));
            EXPECT_EQ(r.status, 200);
            // Only the first request may open a connection; the other nineteen must reuse it.
            EXPECT_EQ(r.newConnection, i == 0 ? 1 : 0);
        }
        // Server and URL stay the same, so only the changed setting can explain the new
        // connection. One opened under certificate checks is not carried over to a client that has
        // them off.
        client->insecure = true; // another trust setting: a new connection
        ASSERT_TRUE(client->Get(TlsUrl("/small.txt").c_str(), &r, 5000));
        EXPECT_EQ(r.newConnection, 1);
    });
}

} // namespace
