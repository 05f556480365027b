// The channel's routes through real proxies (dante, microsocks, tinyproxy)
// to dovecot, and through a misbehaving peer: split and refused CONNECT
// replies, bytes after a STARTTLS answer, a STARTTLS that never speaks TLS.
#include "EMImapOpen.h"
#include "EMJobTestSupport.h"
#include "EMMailChannel.h"
#include "ZIMAPClient.h"
#include "ZTestDovecot.h"
#include "ZTestProxies.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using emtest::Str;

using Outcome = emtest::ImapOpened;

// A plain connect and one greeting read.
Outcome Greeting(const EMAccount& account, const char* host, uint16_t port) {
    // The job fills out by reference, and it is read once RunJob returns. The host and port are
    // the target to reach, while the account supplies the proxy. After a failed connect no read is
    // tried, and ok keeps its initial value.
    Outcome out;
    emtest::RunJob(kEMJobSync, [&](EMJobContext& c) {
        EMMailChannel channel(c.loop);
        ZIMAPClient engine;
        ZString transcript, error;
        if (channel.ConnectPlain(account, host, port, transcript, &error))
            out.ok =
                channel.ReadImapReply(engine, transcript, 4000, true) == ZIMAPClient::kGreeting;
        out.error = Str(error);
        out.transcript = Str(transcript);
    });
    return out;
}

// Returns void because a failing ASSERT returns from the function it stands in. That ends this
// helper but not the caller, which goes on with a server that didn't start, though the test is
// marked as failed.
void Start(ztest::TestServer* server, const ztest::ServerSpec& spec) {
    std::string error;
    ASSERT_TRUE(server->Start(spec, &error)) << error;
}

// The mode picks the fault. The last argument is the log file that Connections opens through
// server.Path, so the name must be the same in both places.
ztest::ServerSpec FaultSpec(const std::string& mode) {
    return emtest::PythonServer("fault", "mail_fault_server.py",
                                {"{port}", mode, "{dir}/connections"});
}

// Connections the server accepted (the harness's start probe included).
int Connections(const ztest::TestServer& server) {
    // One newline stands for one connection, so a line still being written doesn't count until its
    // newline is there. An empty log gives 0.
    std::string log;
    ztest::ReadFile(server.Path("connections"), &log);
    int n = 0;
    for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1))
        n++;
    return n;
}

// The count once the start probe has been logged.
int SettledConnections(const ztest::TestServer& server) {
    // Waits at most 50 times 10 ms, half a second in all, and then returns what there is, even 0.
    // Without the wait the probe could be logged after the baseline was taken and be counted as a
    // connection of the client.
    for (int i = 0; i < 50 && Connections(server) == 0; i++)
        usleep(10000);
    return Connections(server);
}

// The four servers are started once and shared by the tests of the suite, so a test must not
// change or stop them. Tests that need a misbehaving peer start their own.
class EMMailChannelProxyTest : public ::testing::Test {
protected:
    // One proxy password has a space in it, which the login must carry unchanged. Both begin with
    // pr0xy, so a single search of the transcript finds either.
    static void SetUpTestSuite() {
        ztest::DovecotOptions o = emtest::TlsDovecot({{"alice", "s3cret"}});
        s_dovecot = new ztest::TestServer;
        s_dante = new ztest::TestServer;
        s_micro = new ztest::TestServer;
        s_tiny = new ztest::TestServer;
        Start(s_dovecot, ztest::DovecotSpec(o));
        Start(s_dante, ztest::DanteSpec());
        Start(s_micro, ztest::MicrosocksSpec("mailuser", "pr0xy pass"));
        Start(s_tiny, ztest::TinyproxySpec("mailuser", "pr0xypass"));
    }
    static void TearDownTestSuite() {
        // Loops over the addresses of the static pointers so that the pointers themselves are
        // cleared, not copies of them. Deleting a null pointer does nothing, so this also works
        // after a setup that stopped early.
        for (ztest::TestServer** s : {&s_dovecot, &s_dante, &s_micro, &s_tiny}) {
            delete *s;
            *s = nullptr;
        }
    }
    // Gives each test a fresh cancel token for the sync kind of job, the kind Greeting runs under.
    void SetUp() override { EMProtocol::RenewCancelToken(kEMJobSync); }

    // Builds an account for the suite's dovecot behind the given proxy. Dovecot's port 1 speaks
    // TLS from the first byte, and port 0 serves both plain and STARTTLS, so the port has to
    // follow the security. Needs s_dovecot, so it can't be called before SetUpTestSuite.
    static EMAccount Via(int32_t security, int32_t proxyType, const ztest::TestServer& proxy,
                         const char* user = "", const char* password = "") {
        uint16_t port = uint16_t(s_dovecot->Port(security == kEMSecurityTls ? 1 : 0));
        EMAccount a = emtest::TestAccount("127.0.0.1", port, security);
        a.proxyType = proxyType;
        a.proxyHost = ZString::FromCString("127.0.0.1");
        a.proxyPort = uint16_t(proxy.Port());
        a.proxyUser = ZString::FromCString(user);
        a.proxyPassword = ZString::FromCString(password);
        return a;
    }

    static ztest::TestServer *s_dovecot, *s_dante, *s_micro, *s_tiny;
};

ztest::TestServer* EMMailChannelProxyTest::s_dovecot = nullptr;
ztest::TestServer* EMMailChannelProxyTest::s_dante = nullptr;
ztest::TestServer* EMMailChannelProxyTest::s_micro = nullptr;
ztest::TestServer* EMMailChannelProxyTest::s_tiny = nullptr;

// Every security through every tunnel logs in; with implicit TLS the
// certificate is checked for the mail server, not the proxy.
TEST_F(EMMailChannelProxyTest, EverySecurityThroughEachProxy) {
    struct Case {
        int32_t type;
        ztest::TestServer* proxy;
        const char* user;
        const char* password;
        const char* tag;
    } cases[] = {
        {kEMProxySocks5, s_dante, "", "", "SOCKS5"},
        {kEMProxySocks5, s_micro, "mailuser", "pr0xy pass", "SOCKS5"},
        {kEMProxySocks4a, s_dante, "", "", "SOCKS4a"},
        {kEMProxyHttp, s_tiny, "mailuser", "pr0xypass", "HTTP-CONNECT"},
    };
    for (const Case& c : cases) {
        // Four routes with three securities each give twelve logins.
        for (int32_t security : {kEMSecurityPlain, kEMSecurityStartTls, kEMSecurityTls}) {
            EMAccount a = Via(security, c.type, *c.proxy, c.user, c.password);
            Outcome o = emtest::OpenImap(a);
            EXPECT_TRUE(o.ok) << c.tag << "/" << security << ": " << o.error << "\n"
                              << o.transcript << c.proxy->Log();
            EXPECT_EQ(o.tls, security != kEMSecurityPlain);
            // The tag tells how the connection begins, not how it ends: STARTTLS opens in clear
            // text, so through dante it reads SOCKS5-PLAIN, and implicit TLS reads SOCKS5.
            std::string tag = std::string(c.tag) + (security == kEMSecurityTls ? "" : "-PLAIN");
            std::string line = "P: [" + tag +
                               "] Connecting via 127.0.0.1:" + std::to_string(c.proxy->Port()) +
                               " -> 127.0.0.1:" + std::to_string(a.recvPort) + "\n";
            // rfind with position 0 can match only at the very start, so the proxy line has to
            // come before anything else in the transcript.
            EXPECT_EQ(o.transcript.rfind(line, 0), 0u) << o.transcript;
            EXPECT_EQ(o.transcript.find("pr0xy"), std::string::npos);
        }
    }
}

// A proxy that turns the client away gives the same error as a server that can't be reached, and
// the text names the mail server's port, not the proxy's.
TEST_F(EMMailChannelProxyTest, HttpProxyRefusals) {
    for (int32_t security : {kEMSecurityPlain, kEMSecurityTls}) {
        EMAccount wrong = Via(security, kEMProxyHttp, *s_tiny, "mailuser", "wrong");
        Outcome o = emtest::OpenImap(wrong);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error,
                  "无法连接到服务器 127.0.0.1:" + std::to_string(wrong.recvPort) + " (code=7)");
    }
    ztest::TestServer refuse;
    Start(&refuse, FaultSpec("refuse-407"));
    EMAccount a = Via(kEMSecurityPlain, kEMProxyHttp, refuse);
    Outcome o = emtest::OpenImap(a);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("(code=7)"), std::string::npos) << o.error;
    // The proxy's 407 answer must not be logged as a line from the mail server.
    EXPECT_EQ(o.transcript.find("S: "), std::string::npos) << o.transcript;
}

// Bytes that arrive together with the end of the CONNECT reply already belong to the mail server.
// If ConnectPlain dropped them, the read would wait out its 4000 ms for a greeting that had
// already come. The host is in the reserved .test domain, so success also means that the name
// didn't have to resolve on this side.
TEST_F(EMMailChannelProxyTest, SplitConnectReplyKeepsTheCoalescedGreeting) {
    ztest::TestServer split;
    Start(&split, FaultSpec("split-200"));
    EMAccount a = Via(kEMSecurityPlain, kEMProxyHttp, split);
    Outcome o = Greeting(a, "imap.mail.test", 143);
    EXPECT_TRUE(o.ok) << o.error << "\n" << o.transcript;
    EXPECT_NE(o.transcript.find("S: * OK [CAPABILITY IMAP4rev1] fault ready\n"), std::string::npos)
        << o.transcript;
}

TEST_F(EMMailChannelProxyTest, HostsWithControlBytesAreRefusedBeforeConnecting) {
    EMAccount a = Via(kEMSecurityPlain, kEMProxyHttp, *s_tiny);
    // A CONNECT request is made of text lines, so a line break in the host would add a header of
    // its own. The empty transcript shows that the check comes before the proxy line is written.
    a.recvHost = ZString::FromCString("127.0.0.1\r\nX-Injected: 1");
    Outcome o = emtest::OpenImap(a);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "服务器地址包含非法字符");
    EXPECT_TRUE(o.transcript.empty()) << o.transcript;
    EMAccount proxy = Via(kEMSecurityTls, kEMProxySocks5, *s_dante);
    // The proxy host is held to the same rule, and a single trailing blank is enough to be
    // refused.
    proxy.proxyHost = ZString::FromCString("127.0.0.1 ");
    EXPECT_EQ(emtest::OpenImap(proxy).error, "服务器地址包含非法字符");
    // An empty host has a message of its own. With kEMProxyNone the proxy passed here just fills
    // the parameter.
    EMAccount empty = Via(kEMSecurityTls, kEMProxyNone, *s_dante);
    empty.recvHost = ZString();
    EXPECT_EQ(emtest::OpenImap(empty).error, "未配置邮件服务器地址");
}

// A STARTTLS server that misbehaves: only a failed handshake is tried again
// (35, on a new connection with a new greeting and STARTTLS); early bytes
// and a refusal are final.
TEST_F(EMMailChannelProxyTest, StartTlsFaultsAndTheirRetry) {
    // The connections field is what tells a retry from a final error: 1 means the client gave up
    // at once, 2 that it came back one time.
    struct Case {
        const char* mode;
        const char* error; // "" for the handshake text
        int connections;
    } cases[] = {
        {"starttls-early", "STARTTLS 升级前服务器发送了多余数据，连接已中止", 1},
        {"starttls-no", "IMAP STARTTLS 被服务器拒绝 (not now)", 1},
        {"starttls-junk", "", 2},
    };
    for (const Case& c : cases) {
        ztest::TestServer fault;
        Start(&fault, FaultSpec(c.mode));
        // Taken before the client starts, to be subtracted later. If the probe left one line and
        // the client connects twice, the log has 3 lines and 3 - 1 = 2.
        int probes = SettledConnections(fault);
        EMAccount a = emtest::TestAccount("localhost", uint16_t(fault.Port()), kEMSecurityStartTls);
        Outcome o = emtest::OpenImap(a);
        EXPECT_FALSE(o.ok);
        std::string error =
            c.error[0] ? c.error
                       : "TLS 安全握手失败 (code=35): localhost:" + std::to_string(a.recvPort);
        EXPECT_EQ(o.error, error) << c.mode;
        EXPECT_EQ(Connections(fault) - probes, c.connections) << c.mode << "\n" << o.transcript;
    }
}

TEST_F(EMMailChannelProxyTest, FailedConnectIsNotRetried) {
    EMAccount closed = Via(kEMSecurityStartTls, kEMProxySocks5, *s_dante);
    // The proxy itself is up, so the failure comes from the far side of the tunnel and not from
    // reaching the proxy.
    closed.recvPort = 9; // the proxy refuses it
    Outcome o = emtest::OpenImap(closed);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "无法连接到服务器 127.0.0.1:9 (code=7)");
    // An attempt writes its proxy line with this tag, so finding it once and not a second time
    // proves a single attempt.
    size_t first = o.transcript.find("[SOCKS5-PLAIN]");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(o.transcript.find("[SOCKS5-PLAIN]", first + 1), std::string::npos) << o.transcript;
}

} // namespace
