// The connection test without a network: demo accounts run the SASL
// self-verification behind the proxy lines; a user account without a
// receive host is refused before anything runs.
#include "EMAccount.h"
#include "EMConnectionTest.h"
#include "EMDemoValues.h"
#include "EMJobTestSupport.h"
#include "EMMailChannel.h"
#include "EMSaslVerification.h"

#include <gtest/gtest.h>

namespace {

using emtest::Str;

using Outcome = emtest::ConnectionTested;

std::string Sasl(const char* user) {
    ZString t;
    EXPECT_TRUE(EMProtocol::VerifySaslMechanisms(user, kEMDiagnosticsPassword, &t));
    return Str(t);
}

EMAccount Demo(const char* id, const char* host, uint16_t port) {
    EMAccount a;
    a.id = ZString::FromCString(id);
    a.email = ZString::FromCString("owner@mail.test");
    a.recvHost = ZString::FromCString(host);
    a.recvPort = port;
    a.passwordOrToken = ZString::FromCString("Acc0unt-Secret!");
    return a;
}

TEST(EMTestConnectionTest, SimulatedAccounts) {
    struct Case {
        EMAccount account;
        std::string summary;
    } cases[] = {
        {Demo("acc-work", "", 0), "连接与认证测试通过 (imap.mail.brenlow.app:993)"},
        // A demo id keeps its test local whatever host it names.
        {Demo("acc-vip", "imap.realmail.test", 143), "连接与认证测试通过 (imap.realmail.test:143)"},
        // A demo host in upper case makes any account a demo one.
        {Demo("acc-2001", "IMAP.MAIL.BRENLOW.APP", 993),
         "连接与认证测试通过 (IMAP.MAIL.BRENLOW.APP:993)"},
    };
    for (const Case& c : cases) {
        Outcome o = emtest::TestConnection(c.account);
        EXPECT_TRUE(o.ok) << c.summary << o.error;
        EXPECT_EQ(o.summary, c.summary);
        EXPECT_EQ(o.error, "");
        // The diagnostics password, never the account's own secret.
        EXPECT_EQ(o.transcript, Sasl("owner@mail.test"));
        EXPECT_EQ(o.transcript.find("Acc0unt-Secret!"), std::string::npos);
    }
    // Without an address the verification takes the demo sender.
    EMAccount anonymous = Demo("acc-pop3", "", 0);
    anonymous.email = ZString();
    EXPECT_EQ(emtest::TestConnection(anonymous).transcript, Sasl(kEMDemoSender));
}

TEST(EMTestConnectionTest, ProxyLinesComeFirst) {
    EMAccount a = Demo("acc-work", "imap.mail.brenlow.app", 993);
    a.proxyType = kEMProxySocks5;
    a.proxyHost = ZString::FromCString("proxy.test");
    a.proxyPort = 1080;
    a.proxyUser = ZString::FromCString("px");
    a.proxyPassword = ZString::FromCString("Pr0xy-Secret");
    ZString proxyLines;
    EMProtocol::AppendSimulatedProxyTranscript(a, "imap.mail.brenlow.app", 993, proxyLines);
    ASSERT_FALSE(proxyLines.IsEmpty());
    Outcome o = emtest::TestConnection(a);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.transcript, Str(proxyLines) + Sasl("owner@mail.test"));
    EXPECT_EQ(o.transcript.find("Pr0xy-Secret"), std::string::npos);
}

TEST(EMTestConnectionTest, UserAccountWithoutHostIsRefused) {
    EMAccount a = Demo("acc-2002", "", 993);
    ZString summary = ZString::FromCString("old"), transcript = ZString::FromCString("old");
    ZString error;
    EXPECT_FALSE(EMProtocol::TestConnection(a, &summary, &transcript, &error));
    EXPECT_EQ(Str(error), "未配置邮件服务器地址");
    EXPECT_EQ(Str(summary), "old");
    EXPECT_EQ(Str(transcript), "old");
    EXPECT_FALSE(EMProtocol::TestConnection(a, nullptr, nullptr, nullptr)); // null outputs
}

} // namespace
