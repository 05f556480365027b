// TLS through HTTP CONNECT tunnels: tinyproxy with a Basic login, squid,
// and a scripted proxy that records the request and plays the replies real
// proxies rarely send (status edge cases, an oversized header, silence, the
// server's first TLS byte in the same read as the reply).
#include "ZTlsProxyFixture.h"

#include "ZConnectPeer.h"
#include "ZNetTestServers.h"

#include <gtest/gtest.h>

namespace ztest {

// Opens complete TLS connections through a proxy and checks the outcome, the state code and the
// text that comes back. Each test passes a lambda to the fixture's Through, which supplies the
// connection object and returns what happened to it as a ProxyOutcome. Real proxies show that the
// exchange works in practice, while the scripted one also lets a test compare the request bytes
// and count connections. In the tables, state 0 goes with success, 7 with a refused or broken
// reply, 28 with silence and 35 with a tunnel that has no TLS server at its end.
TlsTestPki* TlsProxyFixture::s_pki = nullptr;
// Static data members need one definition outside the class, placed in the namespace of the class
// and therefore before the unnamed one opens.
TestServer* TlsProxyFixture::s_tls = nullptr;

namespace {

// Adds nothing to the fixture; gtest takes the suite name from the class, so these tests get their
// own.
class ZTlsHttpProxyTest : public TlsProxyFixture {};

// A 200 reply whose header (blank line included) is exactly `size` bytes.
std::string PaddedReply(size_t size) {
    // The start is 44 bytes and the ending 4, so a size of 1023 leaves 975 for padding. A size
    // under 48 would wrap around.
    std::string start = "HTTP/1.1 200 Connection established\r\nX-Pad: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

// Builds the exact bytes expected from the client. The target appears in both the request line and
// the Host header, and an empty authorization adds no header at all.
std::string Request(const std::string& target, const std::string& authorization) {
    std::string r = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!authorization.empty()) r += "Proxy-Authorization: " + authorization + "\r\n";
    return r + "\r\n";
}

TEST_F(ZTlsHttpProxyTest, RealProxies) {
    std::string error;
    TestServer tinyproxy, squid;
    ASSERT_TRUE(tinyproxy.Start(TinyproxySpec("mailuser", "s3cret"), &error)) << error;
    ASSERT_TRUE(squid.Start(SquidSpec(), &error)) << error;
    struct Row {
        const char* name;
        TestServer* proxy;
        const char* host;
        const char* authorization;
        bool connects;
        int32_t state;
    };
    // "mailuser:s3cret" and "mailuser:wrong" in base64.
    const Row rows[] = {
        {"tinyproxy login", &tinyproxy, "localhost", "Basic bWFpbHVzZXI6czNjcmV0", true, 0},
        {"tinyproxy no login", &tinyproxy, "localhost", nullptr, false, 7},
        {"tinyproxy wrong login", &tinyproxy, "localhost", "Basic bWFpbHVzZXI6d3Jvbmc=", false, 7},
        {"squid by address", &squid, "127.0.0.1", nullptr, true, 0},
        {"squid by name", &squid, "localhost", nullptr, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The host and port of the TLS server come first, then those of the proxy, so the name is
        // sent to the proxy as part of the request. The squid rows therefore run once with an
        // address and once with a name.
        ProxyOutcome o = Through([&](ZTlsConnection& c) {
            return c.ConnectViaHttpProxy(row.host, TlsPort(), "127.0.0.1",
                                         uint16_t(row.proxy->Port()), 5000, row.authorization);
        });
        EXPECT_EQ(o.connected, row.connects) << row.proxy->Log();
        EXPECT_EQ(o.state, row.state);
        // A refused tunnel must not leave an open stream behind in the object.
        EXPECT_EQ(o.streamLeft, row.connects);
        // The expected text is "tunnel" backwards, which a mere loop-back of that word could not
        // produce.
        EXPECT_EQ(o.echoed, row.connects ? "lennut\n" : "");
    }
}

TEST_F(ZTlsHttpProxyTest, ScriptedProxy) {
    std::string error;
    // Accepts the tunnel but does not speak TLS, so the proxy's 200 is good and the failure comes
    // only in the TLS handshake.
    TestServer echo;
    ASSERT_TRUE(echo.Start(SocatEchoSpec(), &error)) << error;
    uint16_t echoPort = uint16_t(echo.Port());
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    struct Row {
        const char* name;
        ConnectPeerScript script;
        const char* host;
        const char* authorization;
        uint32_t timeoutMs;
        bool connects;
        int32_t state;
        std::string request; // "" : not checked
    };
    // The TLS port differs between runs, so the expected requests are put together here.
    std::string target = "localhost:" + std::to_string(TlsPort());
    // Both sides of the header limit are covered: 1023 bytes connect, 1024 give state 7. Empty and
    // null authorization are both used, and the bare 200 row checks that the empty one sends no
    // header. The first row matters because a TLS byte arriving along with the reply must reach
    // the TLS layer and not be dropped with the header.
    const Row rows[] = {
        {"200, server byte in the same read",
         {established, TlsPort()},
         "localhost",
         "Basic dGVzdA==",
         5000,
         true,
         0,
         Request(target, "Basic dGVzdA==")},
        {"bare 200",
         {"HTTP/1.0 200\r\n\r\n", TlsPort()},
         "localhost",
         "",
         5000,
         true,
         0,
         Request(target, "")},
        {"1023-byte header",
         {PaddedReply(1023), TlsPort()},
         "localhost",
         nullptr,
         5000,
         true,
         0,
         ""},
        {"1024-byte header",
         {PaddedReply(1024), TlsPort()},
         "localhost",
         nullptr,
         5000,
         false,
         7,
         ""},
        {"2000", {"HTTP/1.1 2000 OK\r\n\r\n", TlsPort()}, "localhost", nullptr, 5000, false, 7, ""},
        {"407",
         {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"},
         "localhost",
         nullptr,
         5000,
         false,
         7,
         ""},
        {"closed before the blank line",
         {"HTTP/1.1 200 OK\r\n"},
         "localhost",
         nullptr,
         5000,
         false,
         7,
         ""},
        {"silent", {""}, "localhost", nullptr, 300, false, 28, ""},
        {"IPv6 literal bracketed",
         {"HTTP/1.1 403 Forbidden\r\n\r\n"},
         "2001:db8::1",
         nullptr,
         5000,
         false,
         7,
         Request("[2001:db8::1]:" + std::to_string(TlsPort()), "")},
        {"200, no byte ahead",
         {established, TlsPort(), false},
         "localhost",
         nullptr,
         5000,
         true,
         0,
         ""},
        {"no TLS server behind",
         {established, echoPort, false},
         "localhost",
         nullptr,
         5000,
         false,
         35,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new peer for each row keeps the recorded request and the connection count from mixing
        // with earlier rows.
        ConnectPeer peer;
        ASSERT_TRUE(peer.Start(row.script));
        int64_t start = NowMs();
        ProxyOutcome o = Through([&](ZTlsConnection& c) {
            return c.ConnectViaHttpProxy(row.host, TlsPort(), "127.0.0.1", peer.Port(),
                                         row.timeoutMs, row.authorization);
        });
        EXPECT_EQ(o.connected, row.connects);
        EXPECT_EQ(o.state, row.state);
        // Forbids only a stream that outlives a failed connect; the successful case is left to the
        // checks above.
        EXPECT_FALSE(o.streamLeft && !o.connected);
        // One connection exactly, so a failed reply must not lead to a second attempt.
        EXPECT_EQ(peer.Accepted(), 1);
        if (!row.request.empty()) {
            EXPECT_EQ(peer.Request(), row.request);
        }
        // The silent row allows 300 ms. The bound of 3000 leaves room for a slow machine but is
        // still below the 5000 that other rows use, so a timeout that was not passed on would
        // show.
        if (row.state == 28) {
            EXPECT_LT(NowMs() - start, 3000);
        }
    }
}

// Bytes that could end the request line or add a header are refused before
// anything is connected; the object stays usable.
TEST_F(ZTlsHttpProxyTest, RefusesHostsAndAuthorizationsThatBreakTheRequest) {
    // One peer serves all rows, so its connection count adds up over the loop and can be judged at
    // the end.
    ConnectPeer peer;
    ASSERT_TRUE(peer.Start({"HTTP/1.1 200 OK\r\n\r\n", TlsPort()}));
    struct Row {
        const char* host;
        const char* authorization;
    };
    const Row rows[] = {{"local host", nullptr},
                        {"localhost\r\nX-Evil: 1", nullptr},
                        {"localhost\x7F", nullptr},
                        {"", nullptr},
                        {"localhost", "Basic x\r\nX-Evil: 1"},
                        {"localhost", "Basic \x01"}};
    for (const Row& row : rows) {
        ProxyOutcome o = Through([&](ZTlsConnection& c) {
            // The bad value comes first and the valid call follows on the same object, so a
            // refusal that left some state behind would spoil the second connect.
            bool refused = !c.ConnectViaHttpProxy(row.host, TlsPort(), "127.0.0.1", peer.Port(),
                                                  5000, row.authorization);
            EXPECT_TRUE(refused);
            // Still usable: the same object connects afterwards.
            return refused && c.ConnectViaHttpProxy("localhost", TlsPort(), "127.0.0.1",
                                                    peer.Port(), 5000, nullptr);
        });
        EXPECT_TRUE(o.connected) << row.host;
        EXPECT_EQ(o.echoed, "lennut\n");
    }
    // Each row may connect once, through its valid call. Six rows give 6; a refused call that had
    // reached the proxy would raise the count.
    EXPECT_EQ(peer.Accepted(), int(std::size(rows)));
}

} // namespace

} // namespace ztest
