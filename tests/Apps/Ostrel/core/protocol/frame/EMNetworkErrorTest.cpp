/*
 * Pins down the texts shown for network failures, the test for simulated accounts, the server host
 * check and the filling of a protocol trace, calling the EMProtocol functions directly with no
 * server. Expected texts are compared in full, so a change of wording has to be made here too. The
 * cancellation case runs inside a job, because the text then depends on that job's token as well
 * as on the code. It renews the token before and after, since a cancelled kind stays cancelled for
 * later jobs.
 */
#include "EMNetworkError.h"
#include "EMDemoValues.h"
#include "EMJobTestSupport.h"
#include "EMProtoTrace.h"
#include "ZTime.h"

#include <gtest/gtest.h>

namespace {

using emtest::Str;

std::string Text(int32_t code, const char* host, uint16_t port) {
    ZString out;
    EMProtocol::FormatNetworkError(code, host, port, &out);
    return Str(out);
}

TEST(EMNetworkErrorTest, TextPerCode) {
    // Codes 6, 28, 60 and 35 have their own texts, and those for 6 and 60 leave out the port. The
    // others here, 0 included, share the general text that ends in the number.
    struct Case {
        int32_t code;
        std::string text;
    } cases[] = {
        {6, "DNS 解析失败: imap.mail.test"},
        {28, "连接服务器超时: imap.mail.test:993 (若访问受限请检查代理配置)"},
        {60, "TLS 证书校验未通过 (code=60): imap.mail.test (若为自签名内网邮局，请在账号设置中开启"
             "「允许自签名证书」)"},
        {35, "TLS 安全握手失败 (code=35): imap.mail.test:993"},
        {7, "无法连接到服务器 imap.mail.test:993 (code=7)"},
        {0, "无法连接到服务器 imap.mail.test:993 (code=0)"},
        {90, "无法连接到服务器 imap.mail.test:993 (code=90)"},
        {91, "无法连接到服务器 imap.mail.test:993 (code=91)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.code, "imap.mail.test", 993), c.text) << c.code;
    // A null host is printed as empty, which leaves ":0" for port 0.
    EXPECT_EQ(Text(7, nullptr, 0), "无法连接到服务器 :0 (code=7)");
    EMProtocol::FormatNetworkError(6, "x", 1, nullptr); // nothing to write to
}

TEST(EMNetworkErrorTest, CancelledJobAlwaysSaysCancelled) {
    EMProtocol::RenewCancelToken(kEMJobAction);
    std::string inside;
    emtest::RunJob(kEMJobAction, [&](EMJobContext&) {
        // Cancelling from inside the body hits the running job's own token. Code 6 would otherwise
        // give the DNS text, so the result shows that cancellation is checked ahead of the code.
        EMProtocol::CancelJobs(kEMJobAction);
        ZString out;
        EMProtocol::FormatNetworkError(6, "imap.mail.test", 993, &out);
        inside = Str(out);
    });
    EXPECT_EQ(inside, "网络任务已取消");
    EMProtocol::RenewCancelToken(kEMJobAction);
}

TEST(EMNetworkErrorTest, SimulatedAccounts) {
    EMAccount work, other;
    work.id = ZString::FromCString("acc-work");
    other.id = ZString::FromCString("acc-1001");
    // Either a demo id or a demo host is enough, and a null account is judged by its host alone.
    // Hosts match as whole names in any case, so a demo name with something added before or after
    // it does not count.
    struct Case {
        const EMAccount* account;
        const char* host;
        bool simulated;
    } cases[] = {
        {&work, "imap.gmail.com", true},
        {&other, kEMDemoImapHost, true},
        {&other, "IMAP.Mail.Brenlow.App", true},
        {&other, kEMDemoPlaceholderHost, true},
        {nullptr, kEMDemoSmtpHost, true},
        {&other, "", false},
        {&other, nullptr, false},
        {&other, "imap.mail.brenlow.app.evil.test", false},
        {&other, "evil-imap.mail.brenlow.app", false},
        {&other, "mail.example.com", false},
        {&other, "127.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EMProtocol::IsSimulatedAccount(c.account, c.host), c.simulated)
            << (c.host ? c.host : "(null)");
    for (const char* id : {"acc-vip", "acc-pop3"}) {
        other.id = ZString::FromCString(id);
        EXPECT_TRUE(EMProtocol::IsSimulatedAccount(&other, "127.0.0.1")) << id;
    }
    // Ids match as a whole too: "acc-work2" merely begins with a demo id.
    other.id = ZString::FromCString("acc-work2");
    EXPECT_FALSE(EMProtocol::IsSimulatedAccount(&other, "127.0.0.1"));
}

TEST(EMNetworkErrorTest, ServerHostCheck) {
    struct Case {
        const char* host;
        const char* error; // null: accepted
    } cases[] = {
        {"imap.mail.test", nullptr},
        {"127.0.0.1", nullptr},
        {"", "未配置邮件服务器地址"},
        {nullptr, "未配置邮件服务器地址"},
        {"imap.mail.test\r\nRCPT", "服务器地址包含非法字符"},
        {"a b", "服务器地址包含非法字符"},
        {"a\x7f", "服务器地址包含非法字符"},
        {"\t", "服务器地址包含非法字符"},
    };
    for (const Case& c : cases) {
        ZString error;
        EXPECT_EQ(EMProtocol::CheckServerHost(c.host, &error), c.error == nullptr);
        // An accepted host leaves the error empty.
        EXPECT_EQ(Str(error), c.error ? c.error : "");
    }
}

TEST(EMNetworkErrorTest, TraceFilling) {
    EMAccount account = emtest::TestAccount("imap.mail.test", 993, 1);
    EMProtoTrace trace;
    ZString summary = ZString::FromCString("2 new"), transcript = ZString::FromCString("C: x\n");
    int64_t start = ZTime::NowMs();
    // Security 1 is recorded as "STARTTLS", and the id is the prefix followed by the trace's own
    // timestamp in seconds.
    EMProtocol::FillTrace(&trace, "tr-net-", account, "IMAP4rev1", "imap.mail.test", 993, 1, true,
                          start, summary, transcript);
    EXPECT_EQ(Str(trace.id), "tr-net-" + std::to_string(trace.timestampSec));
    EXPECT_NEAR(double(trace.timestampSec), double(ZTime::NowUnix()), 2.0);
    EXPECT_EQ(Str(trace.accountId), "acc-1001");
    EXPECT_EQ(Str(trace.security), "STARTTLS");
    EXPECT_TRUE(trace.ok);
    EXPECT_GE(trace.durationMs, 0);
    EXPECT_LT(trace.durationMs, 1000);
    EXPECT_EQ(Str(trace.summary), "2 new");
    EXPECT_EQ(Str(trace.transcript), "C: x\n");
    // A clock that went backwards still gives a positive duration.
    EMProtocol::FillTrace(&trace, "tr-smtp-", account, "SMTP", "h", 465, 7, false, start + 60000,
                          summary, transcript);
    // The start lies 60 seconds ahead, so the elapsed time of about -60000 ms is stored as 1. The
    // 7 matches no known security value and is recorded as "PLAIN", although the account itself
    // has 1: the argument counts, not the account.
    EXPECT_EQ(trace.durationMs, 1);
    EXPECT_EQ(Str(trace.security), "PLAIN");
    EMProtocol::FillTrace(nullptr, "x", account, "SMTP", "h", 1, 0, false, start, summary,
                          transcript);
}

} // namespace
