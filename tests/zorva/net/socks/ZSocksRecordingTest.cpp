// The SOCKS handshakes byte for byte against a recording proxy that answers
// from a script: requests, refusals, logins, address types, long names, a
// bound name read to its end, and a proxy that never answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ZNetResultCode.h"
#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZTcpStream.h"
#include "ZTestSupport.h"

namespace {

using Bytes = std::string;

// Each handshake is checked from the proxy's side. RecordingProxy accepts one connection on its
// own thread, answers by a script of byte counts and replies, and keeps what it received; the
// tests run a ZTcpStream connect against it and then compare bytes, result code and closed state.
// The table in Cases supplies scripts and expected bytes, written through H so that zero bytes
// survive, which a plain C string would end at. The recording belongs to the proxy thread until
// Received has joined it, so the client must be finished first.
Bytes H(const char* hex) {
    std::vector<uint8_t> v = ztest::FromHex(hex);
    return Bytes(v.begin(), v.end());
}

// One connection: after `expect` more bytes have arrived it sends `reply`;
// everything received is kept.
class RecordingProxy {
public:
    explicit RecordingProxy(std::vector<std::pair<size_t, Bytes>> script)
        : m_script(std::move(script)) {
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns; the kernel queues it until Serve accepts.
        m_listener = ztest::ListenLoopback(4, &m_port);
        // Started in the body, when all members are initialised. m_received and m_accepted are
        // declared after m_thread, so a start in the initialiser list could let Serve write to
        // them too early.
        m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingProxy() {
        // Serve still uses the listener, so the join comes before the close; destroying a joinable
        // std::thread would also terminate the program.
        if (m_thread.joinable()) m_thread.join();
        ztest::CloseQuietly(m_listener);
    }
    uint16_t Port() const { return m_port; }
    // After the client is done: what it sent, and whether it connected.
    const Bytes& Received() {
        // The join makes reading m_received free of races. The joinable check allows repeated
        // calls, and the test below makes two in one expression.
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }
    bool Accepted() {
        Received();
        return m_accepted;
    }

private:
    void Serve() {
        int fd = ztest::AcceptWithin(m_listener, 3000);
        m_accepted = fd >= 0;
        if (fd < 0) return;
        size_t want = 0;
        for (auto& [expect, reply] : m_script) {
            // The target is a running total. For "SOCKS5 login u:p" the steps 4, 5 and 18 give 4,
            // 9 and 27, and each receive asks for just the part still missing.
            want += expect;
            m_received += ztest::ReceiveFd(fd, want - m_received.size(), 3000);
            // A client that sent too little gets no further reply, but the bytes that did come
            // stay in the recording for the comparison.
            if (m_received.size() < want) break;
            if (!reply.empty()) ztest::SendAllFd(fd, reply);
        }
        // Whatever else arrives until the client closes.
        m_received += ztest::ReceiveFd(fd, 1 << 20, 200);
        ztest::CloseQuietly(fd);
    }

    std::vector<std::pair<size_t, Bytes>> m_script;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    Bytes m_received;
    bool m_accepted = false;
};

struct SocksCase {
    const char* name;
    int version; // 4 or 5
    Bytes host;
    uint16_t port;
    // Null and "" lead to the same bytes: an empty id with its terminating zero in SOCKS4, and an
    // offer without login in SOCKS5.
    const char* user;     // SOCKS4 user id / SOCKS5 username
    const char* password; // SOCKS5
    // Used for version 4 alone; RunHandshake does not pass it on for SOCKS5, where a name goes to
    // the proxy anyway.
    bool proxyResolves;
    // Pairs of the number of further bytes to wait for and the reply to send then; a wrong count
    // would stall the exchange.
    std::vector<std::pair<size_t, Bytes>> script;
    Bytes sent; // expected bytes, exactly
    bool ok;
    int32_t resultCode;
};

std::vector<SocksCase> Cases() {
    // Eight bytes: a zero, 5a for granted, then port and address. "SOCKS4 short reply" sends three
    // of them, and the connect must fail although the 5a has arrived.
    const Bytes okReply4 = H("005a000000000000");
    // 255 is the longest name one length byte can describe. The request is then 4 + 1 + 255 + 2 =
    // 262 bytes, the count in that row's script.
    const Bytes name255(255, 'n');
    // A SOCKS5 reply has a length that depends on its address type: 10 bytes for IPv4, 22 for
    // IPv6, and for a name 4 + 1 + length + 2, so 27 with the 20 byte name (14 in hex). The client
    // must consume exactly that much. Reading less would leave part of the name in front of
    // "after"; reading more would swallow data that belongs to the caller.
    return {
        {"SOCKS4 literal",
         4,
         "10.1.2.3",
         993,
         "",
         nullptr,
         false,
         {{9, okReply4}},
         H("040103e10a01020300"),
         true,
         0},
        {"SOCKS4 literal with leading zeros",
         4,
         "010.001.002.003",
         25,
         nullptr,
         nullptr,
         false,
         {{9, okReply4}},
         H("040100190a01020300"),
         true,
         0},
        {"SOCKS4a name",
         4,
         "imap.example.com",
         993,
         "bob",
         nullptr,
         true,
         {{29, okReply4}},
         H("040103e100000001") + "bob" + H("00") + "imap.example.com" + H("00"),
         true,
         0},
        {"SOCKS4 256 in a part is a name",
         4,
         "1.2.3.256",
         80,
         nullptr,
         nullptr,
         true,
         {{19, okReply4}},
         H("0401005000000001") + H("00") + "1.2.3.256" + H("00"),
         true,
         0},
        {"SOCKS4 refused",
         4,
         "10.1.2.3",
         993,
         "",
         nullptr,
         false,
         {{9, H("005b000000000000")}},
         H("040103e10a01020300"),
         false,
         7},
        {"SOCKS4 short reply",
         4,
         "10.1.2.3",
         993,
         "",
         nullptr,
         false,
         {{9, H("005a00")}},
         H("040103e10a01020300"),
         false,
         7},
        {"SOCKS5 without login, proxy wants one",
         5,
         "example.org",
         443,
         nullptr,
         nullptr,
         false,
         {{3, H("0502")}},
         H("050100"),
         false,
         7},
        {"SOCKS5 login u:p",
         5,
         "example.org",
         443,
         "u",
         "p",
         false,
         {{4, H("0502")}, {5, H("0100")}, {18, H("050000010a000001") + H("01bb")}},
         H("05020002") + H("0101750170") + H("050100030b") + "example.org" + H("01bb"),
         true,
         0},
        {"SOCKS5 bad login",
         5,
         "example.org",
         443,
         "u",
         "wrong",
         false,
         {{4, H("0502")}, {9, H("0101")}},
         H("05020002") + H("0101750577726f6e67"),
         false,
         7},
        {"SOCKS5 empty credentials offer nothing",
         5,
         "10.0.0.1",
         25,
         "",
         "",
         false,
         {{3, H("0500")}, {10, H("05000001000000000000")}},
         H("050100") + H("050100010a0000010019"),
         true,
         0},
        {"SOCKS5 IPv6 literal",
         5,
         "2001:db8::1",
         993,
         nullptr,
         nullptr,
         false,
         {{3, H("0500")}, {22, H("0500000400000000000000000000000000000000") + H("0000")}},
         H("050100") + H("05010004") + H("20010db8000000000000000000000001") + H("03e1"),
         true,
         0},
        {"SOCKS5 name of 255 bytes",
         5,
         name255,
         993,
         nullptr,
         nullptr,
         false,
         {{3, H("0500")}, {262, H("05000001000000000000")}},
         H("050100") + H("05010003ff") + name255 + H("03e1"),
         true,
         0},
        {"SOCKS5 bound name read to its end",
         5,
         "10.0.0.1",
         25,
         nullptr,
         nullptr,
         false,
         {{3, H("0500")}, {10, H("0500000314") + Bytes(20, 'b') + H("0019") + "after"}},
         H("050100") + H("050100010a0000010019"),
         true,
         0},
        {"SOCKS5 bound name of 255 bytes",
         5,
         "10.0.0.1",
         25,
         nullptr,
         nullptr,
         false,
         {{3, H("0500")}, {10, H("05000003ff") + Bytes(255, 'b') + H("0019") + "after"}},
         H("050100") + H("050100010a0000010019"),
         true,
         0},
        {"SOCKS5 connect refused",
         5,
         "10.0.0.1",
         25,
         nullptr,
         nullptr,
         false,
         {{3, H("0500")}, {10, H("05050001000000000000")}},
         H("050100") + H("050100010a0000010019"),
         false,
         7},
        {"SOCKS5 unknown bound type",
         5,
         "10.0.0.1",
         25,
         nullptr,
         nullptr,
         false,
         {{3, H("0500")}, {10, H("05000009000000000000")}},
         H("050100") + H("050100010a0000010019"),
         false,
         7},
        {"SOCKS5 no acceptable method",
         5,
         "10.0.0.1",
         25,
         "u",
         "p",
         false,
         {{4, H("05ff")}},
         H("05020002"),
         false,
         7},
    };
}

bool RunHandshake(ZTcpStream* stream, const SocksCase& c, uint16_t proxyPort, uint32_t timeoutMs) {
    if (c.version == 4)
        return stream->ConnectViaSocks4(c.host.c_str(), c.port, "127.0.0.1", proxyPort, c.user,
                                        c.proxyResolves, timeoutMs);
    return stream->ConnectViaSocks5(c.host.c_str(), c.port, "127.0.0.1", proxyPort, c.user,
                                    c.password, timeoutMs);
}

TEST(ZSocksRecordingTest, RequestsAndAnswers) {
    for (const SocksCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A fresh proxy for each case, since one serves a single connection and a single script.
        RecordingProxy proxy(c.script);
        ztest::NetLoop loop;
        bool ok = false;
        std::string after;
        ZTcpStream stream(loop.Loop());
        loop.Run([&] {
            ok = RunHandshake(&stream, c, proxy.Port(), 5000);
            char buffer[16];
            // SOCKS4 replies and SOCKS5 replies with an IPv4 address have at most ten bytes. Past
            // that are the bound names, followed by "after", and the IPv6 reply, which has nothing
            // behind it: there the Read ends when the proxy closes, and after stays empty.
            if (ok && c.script.back().second.size() > 10) {
                int32_t n = stream.Read(buffer, sizeof buffer, 2000);
                if (n > 0) after.assign(buffer, size_t(n));
            }
            // Closing here lets the proxy's last receive end and makes the closed check below hold
            // for successful cases too. The result code must outlast the close.
            stream.Close();
        });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(stream.ResultCode(), c.resultCode);
        EXPECT_TRUE(stream.IsClosed());
        // Equality also proves that nothing more was sent after a refusal, such as a connect
        // request after a bad login. Hex keeps zero bytes visible in a failure message.
        EXPECT_EQ(ztest::ToHex(reinterpret_cast<const uint8_t*>(proxy.Received().data()),
                               proxy.Received().size()),
                  ztest::ToHex(reinterpret_cast<const uint8_t*>(c.sent.data()), c.sent.size()));
        if (std::string(c.name).find("SOCKS5 bound name") == 0) {
            EXPECT_EQ(after, "after");
        }
    }
}

TEST(ZSocksRecordingTest, RefusedBeforeAnyConnection) {
    // One byte more than a length byte can express. The string must outlive the table, which holds
    // pointers into it.
    const Bytes name256(256, 'n');
    struct {
        const char* name;
        int version;
        const char* host;
        const char* proxy;
        const char* user;
        const char* password;
    } cases[] = {
        {"SOCKS5 name of 256 bytes", 5, name256.c_str(), "127.0.0.1", nullptr, nullptr},
        {"SOCKS4 name of 256 bytes", 4, name256.c_str(), "127.0.0.1", nullptr, nullptr},
        {"SOCKS5 username without password", 5, "example.org", "127.0.0.1", "u", nullptr},
        {"SOCKS5 password without username", 5, "example.org", "127.0.0.1", nullptr, "p"},
        {"empty host", 5, "", "127.0.0.1", nullptr, nullptr},
        {"no proxy host", 4, "10.0.0.1", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t proxyPort = 0;
        // A working listener stands at the proxy's port, so a connection made by mistake would
        // succeed and show up in the accept below.
        int listener = ztest::ListenLoopback(4, &proxyPort);
        ASSERT_GE(listener, 0);
        ztest::NetLoop loop;
        ZTcpStream stream(loop.Loop());
        // Starts as true, so the test also fails if the coroutine never gets to assign it.
        bool ok = true;
        loop.Run([&] {
            ok = c.version == 4
                     ? stream.ConnectViaSocks4(c.host, 25, c.proxy, proxyPort, c.user, true, 1000)
                     : stream.ConnectViaSocks5(c.host, 25, c.proxy, proxyPort, c.user, c.password,
                                               1000);
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(stream.ResultCode(), kZNetResultCouldNotConnect);
        // The result code is the same as for a refusal by a proxy; this error is what tells a
        // rejected argument from it.
        EXPECT_EQ(stream.LastError(), kZNetErrInvalidArgument);
        EXPECT_LT(ztest::AcceptWithin(listener, 50), 0); // nobody connected
        ztest::CloseQuietly(listener);
    }
}

TEST(ZSocksRecordingTest, SilentProxyEndsAtTheDeadline) {
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        // The script waits for 64 bytes, but the client's first message has 9 in SOCKS4 and 3 in
        // SOCKS5, so the proxy accepts and then says nothing.
        RecordingProxy proxy({{64, ""}});
        ztest::NetLoop loop;
        ZTcpStream stream(loop.Loop());
        bool ok = true;
        int64_t elapsed = 0;
        loop.Run([&] {
            int64_t start = ztest::NowMs();
            ok = version == 4 ? stream.ConnectViaSocks4("10.0.0.1", 25, "127.0.0.1", proxy.Port(),
                                                        nullptr, false, 500)
                              : stream.ConnectViaSocks5("10.0.0.1", 25, "127.0.0.1", proxy.Port(),
                                                        nullptr, nullptr, 500);
            elapsed = ztest::NowMs() - start;
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(stream.ResultCode(), kZNetResultTimedOut);
        EXPECT_EQ(stream.LastError(), kZNetErrTimedOut);
        EXPECT_TRUE(stream.IsClosed());
        // The lower bound shows that the 500 ms were really waited out, the upper one that the
        // client's limit ended the wait and not the proxy's own 3000 ms receive.
        EXPECT_GE(elapsed, 450);
        EXPECT_LT(elapsed, 2000);
    }
}

} // namespace
