// Through real proxies to a socat echo: dante (SOCKS4 and SOCKS5), microsocks
// (SOCKS5 with a login) and OpenSSH's dynamic forwarding (SOCKS4a); then the
// refusals: a blocked port, an unsupported SOCKS4a, a wrong password.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZNetResultCode.h"
#include "ZNetTestLoop.h"
#include "ZNetTestServers.h"
#include "ZTcpStream.h"

namespace {

// A socat echo server runs for the whole suite behind s_echo, and each test puts its own proxy
// process in front of it. A test hands Through a lambda that performs one SOCKS connect; Through
// runs it on a fresh loop, sends a short message and compares what comes back. The stream's result
// code and closed state are copied out whether or not the connect worked, so the same helper
// serves successes and refusals. The proxy has to be started before Through is called, because its
// port is read from the running server.
class ZSocksProxiesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_echo = new ztest::TestServer();
        std::string error;
        ASSERT_TRUE(s_echo->Start(ztest::SocatEchoSpec(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete s_echo;
        s_echo = nullptr;
    }
    // ASSERT_TRUE leaves by a plain return, so the helper has to be void; a failed start ends this
    // helper and not the test that called it.
    void Start(ztest::TestServer* server, const ztest::ServerSpec& spec) {
        std::string error;
        ASSERT_TRUE(server->Start(spec, &error)) << error;
    }
    static uint16_t EchoPort() { return uint16_t(s_echo->Port()); }

    // Connects through the proxy, then checks the echo: true when both worked.
    bool Through(const std::function<bool(ZTcpStream*)>& connect, int32_t* resultCode,
                 bool* closed) {
        ztest::NetLoop loop;
        bool echoed = false;
        // Declared after the loop, so it is destroyed before the loop it uses, and outside Run, so
        // its result can still be read once Run has returned.
        ZTcpStream stream(loop.Loop());
        loop.Run([&] {
            if (!connect(&stream)) return;
            if (stream.Write("ping through", 12) != 12) return;
            char buffer[32];
            std::string got;
            // TCP may deliver the 12 bytes in pieces, so they are gathered here. The 5000 ms limit
            // applies to each Read; an end or an error leaves got short and the comparison fails.
            while (got.size() < 12) {
                int32_t n = stream.Read(buffer, sizeof buffer, 5000);
                if (n <= 0) break;
                got.append(buffer, size_t(n));
            }
            echoed = got == "ping through";
        });
        *resultCode = stream.ResultCode();
        *closed = stream.IsClosed();
        return echoed;
    }

    static ztest::TestServer* s_echo;
};

ztest::TestServer* ZSocksProxiesTest::s_echo = nullptr;

TEST_F(ZSocksProxiesTest, Dante) {
    ztest::TestServer dante;
    Start(&dante, ztest::DanteSpec());
    uint16_t proxy = uint16_t(dante.Port());
    int32_t code = -1;
    bool closed = false;
    EXPECT_TRUE(Through(
        [&](ZTcpStream* s) {
            return s->ConnectViaSocks5("127.0.0.1", EchoPort(), "127.0.0.1", proxy, nullptr,
                                       nullptr, 5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultOk);
    EXPECT_TRUE(Through(
        [&](ZTcpStream* s) {
            // Both names are "localhost" but take different ways: the proxy's name is looked up on
            // this side, while the target's travels inside the SOCKS5 request.
            return s->ConnectViaSocks5("localhost", EchoPort(), "localhost", proxy, nullptr,
                                       nullptr, 5000);
        },
        &code, &closed));
    EXPECT_TRUE(Through(
        [&](ZTcpStream* s) {
            // With false the target must become an IPv4 address on this side, since a plain SOCKS4
            // request has room for four address bytes and no name.
            return s->ConnectViaSocks4("localhost", EchoPort(), "127.0.0.1", proxy, "tester", false,
                                       5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultOk);
    // Refusals: a blocked port, and SOCKS4a, which dante does not speak.
    EXPECT_FALSE(Through(
        [&](ZTcpStream* s) {
            return s->ConnectViaSocks5("127.0.0.1", 9, "127.0.0.1", proxy, nullptr, nullptr, 5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultCouldNotConnect);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Through(
        [&](ZTcpStream* s) {
            // The flag is now true, so the name itself goes to the proxy. The request is refused
            // although the same target worked above.
            return s->ConnectViaSocks4("localhost", EchoPort(), "127.0.0.1", proxy, nullptr, true,
                                       5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultCouldNotConnect);
    EXPECT_TRUE(closed);
}

TEST_F(ZSocksProxiesTest, MicrosocksWithLogin) {
    ztest::TestServer micro;
    // The space in the password must arrive intact; SOCKS5 sends it with a length byte, here 11,
    // so no character acts as a separator.
    Start(&micro, ztest::MicrosocksSpec("mailuser", "s3cret pass"));
    uint16_t proxy = uint16_t(micro.Port());
    int32_t code = -1;
    bool closed = false;
    EXPECT_TRUE(Through(
        [&](ZTcpStream* s) {
            return s->ConnectViaSocks5("127.0.0.1", EchoPort(), "127.0.0.1", proxy, "mailuser",
                                       "s3cret pass", 5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultOk);
    EXPECT_FALSE(Through(
        [&](ZTcpStream* s) {
            return s->ConnectViaSocks5("127.0.0.1", EchoPort(), "127.0.0.1", proxy, "mailuser",
                                       "wrong", 5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultCouldNotConnect);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Through(
        [&](ZTcpStream* s) {
            // Without credentials the client offers no login method at all, so this fails at the
            // method choice, one step earlier than the wrong password.
            return s->ConnectViaSocks5("127.0.0.1", EchoPort(), "127.0.0.1", proxy, nullptr,
                                       nullptr, 5000);
        },
        &code, &closed));
    EXPECT_EQ(code, kZNetResultCouldNotConnect);
    EXPECT_TRUE(closed);
}

TEST_F(ZSocksProxiesTest, SshDynamicForwardSpeaksSocks4a) {
    ztest::SshKeyPair hostKey, clientKey;
    std::string error;
    ASSERT_TRUE(ztest::MakeSshKeyPair(&hostKey, &error)) << error;
    ASSERT_TRUE(ztest::MakeSshKeyPair(&clientKey, &error)) << error;
    // The forward is declared last and so destroyed first, which ends the ssh client before the
    // sshd it is logged in to.
    ztest::TestServer sshd, forward;
    Start(&sshd, ztest::SshdSpec(hostKey, clientKey));
    // sshd must already be running here, because its port is part of the forward's command.
    Start(&forward, ztest::SshDynamicSpec(sshd.Port(), clientKey));
    uint16_t proxy = uint16_t(forward.Port());
    int32_t code = -1;
    bool closed = false;
    EXPECT_TRUE(Through(
        [&](ZTcpStream* s) {
            return s->ConnectViaSocks4("localhost", EchoPort(), "127.0.0.1", proxy, "anyone", true,
                                       8000);
        },
        &code, &closed))
        << sshd.Log() << forward.Log();
    EXPECT_EQ(code, kZNetResultOk);
    EXPECT_TRUE(Through(
        [&](ZTcpStream* s) {
            // The same forwarding port takes SOCKS5 too: the first byte of a request carries the
            // version.
            return s->ConnectViaSocks5("localhost", EchoPort(), "127.0.0.1", proxy, nullptr,
                                       nullptr, 8000);
        },
        &code, &closed));
}

} // namespace
