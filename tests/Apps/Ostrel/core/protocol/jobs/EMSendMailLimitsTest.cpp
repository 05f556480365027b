// The send job at the steps where a wrong verdict costs a duplicate or an
// upload: a final reply that comes late or never (a scripted server, the
// time-outs shortened), a refusal after the dot, a refusal that cuts the
// body, a server that stops reading the body, and a server SIZE limit
// (aiosmtpd) checked before the envelope.
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMJobTimeouts.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSendJob.h"
#include "ZTestAiosmtpd.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace {

using emtest::Str;

EMMessage SendLimitsMessage(size_t bodyBytes) {
    EMMessage m;
    m.id = ZString::FromCString("msg-7");
    m.messageId = ZString::FromCString("<msg-7@mail.test>");
    m.fromAddr = ZString::FromCString("alice@mail.test");
    m.toList = ZString::FromCString("bob@mail.test");
    m.subject = ZString::FromCString("Limits");
    std::string body;
    while (body.size() < bodyBytes)
        body += "a line of the body that fills it up to the size asked for\n";
    m.textBody = ZString::FromCString(body.c_str());
    m.dateSec = 1765800000;
    return m;
}

struct SendLimitsResult {
    bool ok = false;
    std::string error, transcript;
    size_t emlSize = 0;
};

SendLimitsResult SendLimitsSend(const EMAccount& account, const EMMessage& message) {
    SendLimitsResult r;
    ZBytes eml;
    ZString error;
    EMProtoTrace trace;
    r.ok = EMProtocol::SendMail(account, message, &eml, &trace, &error);
    r.error = Str(error);
    r.transcript = Str(trace.transcript);
    r.emlSize = size_t(eml.Size());
    return r;
}

int SendLimitsCount(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class EMSendMailLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EMProtocol::RenewCancelToken(kEMJobSend);
        EMJobTimeouts t;
        t.smtpGreetingMs = t.smtpMailMs = t.smtpRcptMs = t.smtpDataMs = t.smtpBlockMs = 5000;
        t.smtpFinalMs = 1000;
        EMProtocol::SetJobTimeoutsForTest(&t);
    }
    void TearDown() override { EMProtocol::SetJobTimeoutsForTest(nullptr); }

    // The scripted server in mode; the send's result and the server's log.
    SendLimitsResult Scripted(const std::string& mode, uint32_t finalMs, std::string* log) {
        std::string error;
        EXPECT_TRUE(m_server.Start(emtest::PythonServer("smtp-script", "smtp_script_server.py",
                                                        {"{port}", mode, "{dir}/log.txt"}),
                                   &error))
            << error;
        EMJobTimeouts t = EMProtocol::JobTimeouts();
        t.smtpFinalMs = finalMs;
        EMProtocol::SetJobTimeoutsForTest(&t);
        EMAccount account =
            emtest::SmtpTestAccount(m_server.Port(), kEMSecurityPlain, kEMSaslPlain);
        SendLimitsResult r = SendLimitsSend(account, SendLimitsMessage(4000));
        ztest::ReadFile(m_server.Path("log.txt"), log);
        return r;
    }

    ztest::TestServer m_server;
};

// The final reply after two seconds is waited for: one delivery, success.
TEST_F(EMSendMailLimitsTest, SlowFinalReplyIsASuccess) {
    std::string log;
    SendLimitsResult r = Scripted("slow-250", 8000, &log);
    EXPECT_TRUE(r.ok) << r.error << "\n" << r.transcript;
    EXPECT_EQ(SendLimitsCount(log, "DELIVERED"), 1) << log;
    EXPECT_EQ(SendLimitsCount(log, "C: QUIT"), 1) << log;
}

// No reply after the dot: the error says so and that the server may hold
// the message; it never quotes the 354 that came before.
TEST_F(EMSendMailLimitsTest, MissingFinalReplyIsNoRefusal) {
    std::string log;
    SendLimitsResult r = Scripted("silent", 1000, &log);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "SMTP 邮件正文投递失败 (1 秒内无答复)，服务器可能已收下这封邮件，重发前请先确认");
    EXPECT_EQ(r.error.find("354"), std::string::npos);
    EXPECT_EQ(SendLimitsCount(log, "DELIVERED"), 1) << log;
}

// A refusal after the dot, and one sent while the body is still coming,
// are quoted with their own code and text.
TEST_F(EMSendMailLimitsTest, RefusalsQuoteTheirOwnReply) {
    std::string log;
    SendLimitsResult refused = Scripted("refuse", 5000, &log);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "SMTP 邮件正文投递失败 (554 5.7.1 refused by policy)");
    m_server.Stop();
    SendLimitsResult cut = Scripted("cut-body", 5000, &log);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error, "SMTP 邮件正文投递失败 (552 5.3.4 Message too big for this system)")
        << cut.transcript;
}

// A server that stops reading after its 354: the send ends by the data
// block time-out (not by the server's 60 s) with a failure that names the
// stall, never the 354 and never a success; the message cannot have
// arrived, so no "may hold it" tail.
TEST_F(EMSendMailLimitsTest, ServerThatStopsReadingEndsByTheBlockTimeOut) {
    std::string error;
    ASSERT_TRUE(m_server.Start(emtest::PythonServer("smtp-script", "smtp_script_server.py",
                                                    {"{port}", "stall", "{dir}/log.txt"}),
                               &error))
        << error;
    EMJobTimeouts t = EMProtocol::JobTimeouts();
    t.smtpBlockMs = 1000;
    EMProtocol::SetJobTimeoutsForTest(&t);
    EMAccount account = emtest::SmtpTestAccount(m_server.Port(), kEMSecurityPlain, kEMSaslPlain);
    EMMessage message = SendLimitsMessage(2 << 20); // beyond what the kernels buffer
    auto start = std::chrono::steady_clock::now();
    SendLimitsResult r = SendLimitsSend(account, message);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    std::string log;
    ztest::ReadFile(m_server.Path("log.txt"), &log);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "SMTP 邮件正文投递失败 (1 秒内服务器未接收数据)") << r.transcript;
    EXPECT_EQ(SendLimitsCount(log, "STALLED"), 1) << log;
    EXPECT_EQ(SendLimitsCount(log, "DELIVERED"), 0) << log;
    // The error names the 1 s block time-out; the bound only shows the send
    // did not wait for the server's 60 s, with room for a loaded machine.
    EXPECT_LT(elapsed, 15000);
}

// A server that advertises SIZE: a larger message is refused before MAIL
// FROM with both sizes named, nothing uploaded; a smaller one announces its
// size on MAIL FROM and is delivered.
TEST_F(EMSendMailLimitsTest, SizeLimitCheckedBeforeTheEnvelope) {
    ztest::AiosmtpdOptions o;
    o.users = {{"alice", "s3cret"}};
    o.sizeLimit = 20000;
    std::string error;
    ASSERT_TRUE(m_server.Start(ztest::AiosmtpdSpec(o), &error)) << error;
    EMAccount account = emtest::SmtpTestAccount(m_server.Port(), kEMSecurityPlain, kEMSaslPlain);

    SendLimitsResult big = SendLimitsSend(account, SendLimitsMessage(30000));
    EXPECT_FALSE(big.ok);
    ASSERT_NE(big.error.find(" 字节超过服务器允许的 20000 字节 (SIZE)，未发送"), std::string::npos)
        << big.error;
    size_t digits = big.error.find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos);
    EXPECT_GT(std::stoul(big.error.substr(digits)), 30000u) << big.error;
    EXPECT_EQ(big.transcript.find("MAIL FROM"), std::string::npos) << big.transcript;
    EXPECT_TRUE(ztest::AiosmtpdDeliveries(m_server).empty());

    SendLimitsResult small = SendLimitsSend(account, SendLimitsMessage(5000));
    ASSERT_TRUE(small.ok) << small.error << small.transcript;
    EXPECT_NE(small.transcript.find("> SIZE=" + std::to_string(small.emlSize) + "\n"),
              std::string::npos)
        << small.transcript;
    ASSERT_EQ(ztest::AiosmtpdDeliveries(m_server).size(), 1u);
}

} // namespace
