// The connection test against the farm's real servers: right and wrong
// passwords over every security mode for IMAP and POP3, each proxy kind,
// the provider login texts, a server lacking the account's mechanism, and
// a stalled server that a newer test cancels.
#include "EMConnectionTest.h"
#include "EMFarm.h"
#include "EMJobFrame.h"
#include "EMJobTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "ZTestSocket.h"

namespace {

using Outcome = emtest::ConnectionTested;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What the test must never send: it only logs in and opens the inbox.
void ExpectTestOnly(const std::string& transcript) {
    for (const char* verb : {" LIST ", " FETCH ", "C: RETR", " UID SEARCH", "C: LIST", "C: UIDL"})
        EXPECT_FALSE(Contains(transcript, verb)) << verb << "\n" << transcript;
}

class EMFarmConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        EMProtocol::CancelConnectionTests();
        EMProtocol::RenewTestCancelToken();
    }
};

TEST_F(EMFarmConnectionTest, RightAndWrongPasswordPerSecurityMode) {
    struct Case {
        const char* port;
        int32_t security;
        const char* summaryHead; // before "(127.0.0.1:port)"
        const char* failureHead;
    } cases[] = {
        {"main.imaps", kEMSecurityTls, "IMAP4rev1 ", "IMAP 登录失败 ("},
        {"main.imap", kEMSecurityStartTls, "IMAP4rev1 ", "IMAP 登录失败 ("},
        {"main.imap", kEMSecurityPlain, "IMAP4rev1 ", "IMAP 登录失败 ("},
        {"tls12.imap", kEMSecurityStartTls, "IMAP4rev1 ", "IMAP 登录失败 ("},
        {"main.pop3s", kEMSecurityTls, "POP3 ", "POP3 密码/授权码认证失败: "},
        {"main.pop3", kEMSecurityStartTls, "POP3 ", "POP3 密码/授权码认证失败: "},
        {"main.pop3", kEMSecurityPlain, "POP3 ", "POP3 密码/授权码认证失败: "},
        {"tls12.pop3", kEMSecurityStartTls, "POP3 ", "POP3 密码/授权码认证失败: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " security " + std::to_string(c.security));
        EMAccount a = emfarm::Account(c.port, c.security);
        Outcome right = emtest::TestConnection(a);
        EXPECT_TRUE(right.ok) << right.error << "\n" << right.transcript;
        std::string where = "(127.0.0.1:" + std::to_string(emfarm::Farm().Port(c.port)) + ")";
        EXPECT_EQ(right.summary.rfind(
                      std::string(c.summaryHead) + where + " 认证与收件箱连接成功: 共 ", 0),
                  0u)
            << right.summary;
        ExpectTestOnly(right.transcript);
        EXPECT_FALSE(Contains(right.transcript, ztest::kFarmPassword));

        a.passwordOrToken = ZString::FromCString("wr0ng-pass");
        Outcome wrong = emtest::TestConnection(a);
        EXPECT_FALSE(wrong.ok);
        EXPECT_EQ(wrong.error.rfind(c.failureHead, 0), 0u) << wrong.error;
        EXPECT_EQ(wrong.summary, "");
        // The transcript goes out up to the refused login, password masked.
        EXPECT_TRUE(Contains(wrong.transcript, "********")) << wrong.transcript;
        EXPECT_FALSE(Contains(wrong.transcript, "wr0ng-pass"));
    }
}

TEST_F(EMFarmConnectionTest, ThroughEveryProxyKind) {
    struct Case {
        int32_t type;
        const char* proxy;
        bool login;
    } proxies[] = {
        {kEMProxySocks5, "dante", false},
        {kEMProxySocks4a, "dante", false},
        {kEMProxySocks5, "microsocks", true},
        {kEMProxyHttp, "tinyproxy", true},
    };
    struct Mode {
        const char* port;
        int32_t security;
    } modes[] = {{"main.imaps", kEMSecurityTls},
                 {"main.imap", kEMSecurityStartTls},
                 {"main.pop3s", kEMSecurityTls}};
    for (const Case& p : proxies)
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(p.proxy) + " " + std::to_string(p.type) + " " + m.port);
            EMAccount a = emfarm::Account(m.port, m.security);
            emfarm::AddProxy(a, p.type, p.proxy, p.login);
            Outcome o = emtest::TestConnection(a);
            EXPECT_TRUE(o.ok) << o.error << "\n" << o.transcript;
            EXPECT_EQ(o.transcript.rfind("P: ", 0), 0u) << o.transcript; // the route first
            EXPECT_FALSE(Contains(o.transcript, ztest::kFarmProxyPassword));
        }
}

TEST_F(EMFarmConnectionTest, LoginFailureTextNamesTheProvider) {
    struct Case {
        const char* host;
        const char* head;
    } cases[] = {
        {"imap.test", "IMAP 登录失败 ("},
        {"imap.163.com.test", "126/163 邮箱不支持使用网页登录密码"},
        {"imap.qq.com.test", "QQ 邮箱请使用网页版"},
    };
    for (const Case& c : cases) {
        EMAccount a = emfarm::Account("main.imap", kEMSecurityPlain, kEMSaslLogin, "wr0ng-pass");
        a.recvHost = ZString::FromCString(c.host); // the farm resolves every .test host
        Outcome o = emtest::TestConnection(a);
        EXPECT_FALSE(o.ok) << c.host;
        EXPECT_EQ(o.error.rfind(c.head, 0), 0u) << c.host << ": " << o.error << "\n"
                                                << o.transcript;
    }
}

TEST_F(EMFarmConnectionTest, ServerWithoutTheMechanism) {
    EMAccount imap = emfarm::Account("basic.imap", kEMSecurityPlain, kEMSaslCramMd5);
    EXPECT_EQ(emtest::TestConnection(imap).error,
              "服务器不支持 CRAM-MD5 认证，未加密连接不会降级 (服务器支持: PLAIN LOGIN)");
    EMAccount pop3 = emfarm::Account("basic.pop3", kEMSecurityPlain, kEMSaslScramSha256);
    Outcome refused = emtest::TestConnection(pop3);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(Contains(refused.error, "SCRAM-SHA-256")) << refused.error;
    EXPECT_FALSE(Contains(refused.transcript, "PASS ")) << refused.transcript;
    // Over TLS the account falls back to a plain login.
    Outcome tls =
        emtest::TestConnection(emfarm::Account("basic.imaps", kEMSecurityTls, kEMSaslCramMd5));
    EXPECT_TRUE(tls.ok) << tls.error << "\n" << tls.transcript;
}

// A server that accepts and never greets: the newer test cancels the older
// one through the connection-test token, long before its read times out.
TEST_F(EMFarmConnectionTest, NewerTestCancelsAStalledOne) {
    ztest::Listener stalled;
    std::string error;
    ASSERT_TRUE(stalled.Listen(&error)) << error;
    EMAccount silent = emfarm::Account("main.imap", kEMSecurityPlain);
    silent.recvPort = uint16_t(stalled.Port());
    Outcome older;
    auto started = std::chrono::steady_clock::now();
    std::thread first([&] { older = emtest::TestConnection(silent); });
    // Once it is connected the older test holds its token; the accepted
    // socket is never written to.
    ztest::Socket held = stalled.Accept(5000);
    EXPECT_TRUE(held.IsOpen());
    EMProtocol::CancelConnectionTests();
    EMProtocol::RenewTestCancelToken();
    Outcome newer = emtest::TestConnection(emfarm::Account("main.imap", kEMSecurityPlain));
    first.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
    EXPECT_FALSE(older.ok);
    EXPECT_EQ(older.error, "网络任务已取消");
    EXPECT_TRUE(newer.ok) << newer.error;
}

} // namespace
