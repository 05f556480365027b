// TLS through SOCKS proxies: dante (SOCKS4 and SOCKS5), microsocks (SOCKS5
// with a login) and ssh -D (SOCKS4a) in front of openssl s_server. A refusal
// by the proxy leaves 7; a TLS failure behind it 35 (60 for a rejected
// certificate), and no second connection is tried.
#include "ZTlsProxyFixture.h"

#include "ZNetTestPeer.h"
#include "ZNetTestServers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace ztest {

namespace {

// Adds nothing to the fixture; the separate name gives these tests a suite of their own, and the
// CA and TLS server are set up once for it.
class ZTlsSocksProxyTest : public TlsProxyFixture {};

// A server that reads a ClientHello and answers with a fatal
// handshake_failure alert; counts the connections it gets.
class AlertingServer {
public:
    // The listener and port are in place before the thread starts, so a client may connect as soon
    // as this returns true. On failure no thread exists and the destructor has nothing to join.
    bool Start() {
        m_listener = ListenLoopback(4, &m_port);
        if (m_listener < 0) return false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                // The short wait lets the loop look at m_stop about every 100 ms; a blocking
                // accept would keep the destructor's join from returning.
                int fd = AcceptWithin(m_listener, 100);
                if (fd < 0) continue;
                m_accepted++;
                ReceiveFd(fd, 5, 2000);
                // A record of type 21 (alert), version 0x0303 and length 2, holding level 2
                // (fatal) and description 0x28 = 40, handshake_failure. The explicit length 7 is
                // needed because the literal contains a zero byte, where a plain C string would
                // end.
                SendAllFd(fd, std::string("\x15\x03\x03\x00\x02\x02\x28", 7));
                // Takes in what is left of the ClientHello before closing. Closing a TCP socket
                // with unread input can send a reset, which may cost the client the alert.
                ReceiveFd(fd, 1 << 16, 300);
                CloseQuietly(fd);
            }
        });
        return true;
    }
    ~AlertingServer() {
        // The thread uses m_listener until it ends, so the order is flag, join, close.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        CloseQuietly(m_listener);
    }
    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    // Written by one thread and read by the other while both run, hence atomic, as is m_accepted.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
};

TEST_F(ZTlsSocksProxyTest, DanteAndMicrosocks) {
    std::string error;
    TestServer dante, micro, selfSigned;
    ASSERT_TRUE(dante.Start(DanteSpec(), &error)) << error;
    ASSERT_TRUE(micro.Start(MicrosocksSpec("mailuser", "s3cret pass"), &error)) << error;
    ASSERT_TRUE(
        selfSigned.Start(OpensslEchoSpec(s_pki->Path("self.pem"), s_pki->Path("self.key")), &error))
        << error;
    AlertingServer alerting;
    ASSERT_TRUE(alerting.Start());
    uint16_t d = uint16_t(dante.Port()), m = uint16_t(micro.Port());
    // kSocks4 and kSocks4a go through the same call below and differ only in the flag that leaves
    // the name to the proxy.
    enum Kind { kSocks4, kSocks4a, kSocks5 };
    struct Row {
        const char* name;
        Kind kind;
        uint16_t proxy;
        const char* host;
        uint16_t port;
        const char* user;
        const char* password;
        bool connects;
        int32_t state;
    };
    // Both proxies serve all rows in turn, so a refused or failed row must not spoil the next. A
    // row with state 7 fails at the proxy; rows with 60 and 35 get through it and fail in the TLS
    // handshake with the target.
    const Row rows[] = {
        {"dante SOCKS5 by name", kSocks5, d, "localhost", TlsPort(), nullptr, nullptr, true, 0},
        {"dante SOCKS4 resolved here", kSocks4, d, "localhost", TlsPort(), "ostrel", nullptr, true,
         0},
        {"dante SOCKS4 by address", kSocks4, d, "127.0.0.1", TlsPort(), nullptr, nullptr, true, 0},
        {"microsocks login", kSocks5, m, "127.0.0.1", TlsPort(), "mailuser", "s3cret pass", true,
         0},
        {"microsocks wrong password", kSocks5, m, "127.0.0.1", TlsPort(), "mailuser", "wrong",
         false, 7},
        {"microsocks without login", kSocks5, m, "127.0.0.1", TlsPort(), nullptr, nullptr, false,
         7},
        {"dante blocked port", kSocks5, d, "127.0.0.1", 9, nullptr, nullptr, false, 7},
        {"dante has no SOCKS4a", kSocks4a, d, "localhost", TlsPort(), nullptr, nullptr, false, 7},
        {"self-signed behind dante", kSocks5, d, "localhost", uint16_t(selfSigned.Port()), nullptr,
         nullptr, false, 60},
        {"TLS refused behind dante", kSocks5, d, "127.0.0.1", alerting.Port(), nullptr, nullptr,
         false, 35},
        {"TLS refused behind microsocks", kSocks5, m, "127.0.0.1", alerting.Port(), "mailuser",
         "s3cret pass", false, 35},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counter runs on over the rows, so each row compares with its value just before.
        int before = alerting.Accepted();
        ProxyOutcome o = Through([&](ZTlsConnection& c) {
            if (row.kind == kSocks5)
                return c.ConnectViaSocks5(row.host, row.port, "127.0.0.1", row.proxy, row.user,
                                          row.password, 5000);
            return c.ConnectViaSocks4(row.host, row.port, "127.0.0.1", row.proxy, row.user,
                                      row.kind == kSocks4a, 5000);
        });
        EXPECT_EQ(o.connected, row.connects) << dante.Log();
        EXPECT_EQ(o.state, row.state);
        // A stream may remain only after success; a failed attempt has to give up its connection
        // to the proxy too.
        EXPECT_EQ(o.streamLeft, row.connects);
        // The server reverses the line but keeps the newline at the end, so "tunnel\n" returns as
        // "lennut\n". A row that fails never writes, and its echo stays empty.
        EXPECT_EQ(o.echoed, row.connects ? "lennut\n" : "");
        // The server counts a connection before it sends the alert, so the new count is in place
        // once the client has failed on that alert.
        if (row.port == alerting.Port()) {
            EXPECT_EQ(alerting.Accepted(), before + 1); // no second connection
        }
    }
}

// SOCKS4a with the proxy resolving the name (the mail accounts' proxy type
// 3): OpenSSH's dynamic forwarding speaks it, dante does not.
TEST_F(ZTlsSocksProxyTest, Socks4aThroughSshDynamicForward) {
    SshKeyPair hostKey, clientKey;
    std::string error;
    ASSERT_TRUE(MakeSshKeyPair(&hostKey, &error)) << error;
    ASSERT_TRUE(MakeSshKeyPair(&clientKey, &error)) << error;
    TestServer sshd, forward;
    // sshd has to run first, because the forwarding client is given its port.
    ASSERT_TRUE(sshd.Start(SshdSpec(hostKey, clientKey), &error)) << error;
    ASSERT_TRUE(forward.Start(SshDynamicSpec(sshd.Port(), clientKey), &error)) << error;
    ProxyOutcome o = Through([&](ZTlsConnection& c) {
        return c.ConnectViaSocks4("localhost", TlsPort(), "127.0.0.1", uint16_t(forward.Port()),
                                  "ostrel", true, 8000);
    });
    EXPECT_TRUE(o.connected) << sshd.Log() << forward.Log();
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.echoed, "lennut\n");
}

// Refused arguments change nothing and connect nowhere.
TEST_F(ZTlsSocksProxyTest, RefusedArguments) {
    NetLoop net;
    net.Run([&] {
        ZTlsConnection c(net.Loop());
        EXPECT_FALSE(c.ConnectViaSocks5(nullptr, 993, "127.0.0.1", 1080, nullptr, nullptr, 100));
        EXPECT_FALSE(c.ConnectViaSocks4("host", 993, nullptr, 1080, nullptr, false, 100));
        EXPECT_FALSE(c.ConnectViaHttpProxy("host", 993, nullptr, 8080, 100, nullptr));
        // Still the state of a fresh connection: a missing host or proxy is turned down before any
        // attempt that could set an error such as 7.
        EXPECT_EQ(c.ResultState(), 0);
        c.Close();
        // This time the arguments are complete; the call has to fail because the connection was
        // closed, and it must not open a new stream.
        EXPECT_FALSE(c.ConnectViaSocks5("host", 993, "127.0.0.1", 1080, nullptr, nullptr, 100));
        EXPECT_FALSE(ZTlsConnectionSeam::HasStream(&c));
    });
}

} // namespace

} // namespace ztest
