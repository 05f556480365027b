// SendMail against aiosmtpd: STARTTLS, implicit TLS and plain; each AUTH
// mechanism and a missing one; injected 251, 550 and 535 replies; the
// delivered bytes against what SendMail reports, a "." line end to end.
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSendJob.h"
#include "ZTestAiosmtpd.h"

#include <gtest/gtest.h>

namespace {

using emtest::Str;

// Sends messages to a scripted aiosmtpd and compares three views of each: what SendMail returns,
// what its trace says and what the server recorded. A test adjusts the options from SinkOptions,
// calls Start, then goes through Send, which gathers one call's results in a Sent. The port is
// read from m_sink, so Start comes first. GoogleTest builds a new fixture for each test, so every
// test has its own server, but within one test the deliveries add up and the expected counts grow
// with them.
constexpr char kToken[] = "ya29.sink-token-0042";

EMMessage SmtpOutgoing(const char* to) {
    EMMessage m;
    m.id = ZString::FromCString("msg-42");
    m.messageId = ZString::FromCString("<msg-42@mail.test>");
    m.fromAddr = ZString::FromCString("alice@mail.test");
    m.toList = ZString::FromCString(to);
    m.subject = ZString::FromCString("Report");
    // Two lines begin with a dot. On the wire "." becomes ".." and "..two dots" becomes "...two
    // dots"; the server takes one dot off each, so a missing or double escape shows up in the
    // delivered bytes.
    m.textBody = ZString::FromCString("first line\n.\n..two dots\nlast");
    m.dateSec = 1765800000;
    return m;
}

// Outcome of one SendMail call. The trace is kept whole because tests read its transcript,
// summary, port and security; eml is expected to stay empty when the send fails.
struct Sent {
    bool ok = false;
    std::string error, eml;
    EMProtoTrace trace;
};

Sent Send(const EMAccount& account, const EMMessage& message) {
    Sent s;
    ZBytes eml;
    ZString error;
    s.ok = EMProtocol::SendMail(account, message, &eml, &s.trace, &error);
    s.error = Str(error);
    s.eml = emtest::Bytes(eml);
    return s;
}

ztest::AiosmtpdOptions SinkOptions() {
    const ztest::TrustmeCa& ca = emtest::SharedTestCa();
    ztest::AiosmtpdOptions o;
    o.users = {{"alice", "s3cret"}};
    o.xoauth2Token = kToken;
    o.tlsCertificate = ca.CertChain();
    o.tlsKey = ca.Key();
    o.rcptReplies = {{"forward@mail.test", "251 2.1.5 User not local; will forward"},
                     {"refused@mail.test", "550 5.1.1 No such user here"}};
    return o;
}

class EMSendMailSmtpTest : public ::testing::Test {
protected:
    void SetUp() override { EMProtocol::RenewCancelToken(kEMJobSend); }

    void Start(const ztest::AiosmtpdOptions& o) {
        std::string error;
        // ASSERT_TRUE needs a function returning void, and on failure it returns from this helper,
        // not from the test that called it.
        ASSERT_TRUE(m_sink.Start(ztest::AiosmtpdSpec(o), &error)) << error;
    }

    ztest::TestServer m_sink;
};

// The bytes the server received are the bytes SendMail reports, with the
// lone "." line and the ".." line back as they were written.
TEST_F(EMSendMailSmtpTest, StartTlsDeliversExactBytes) {
    Start(SinkOptions());
    EMAccount account = emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityStartTls, kEMSaslPlain);
    Sent s = Send(account, SmtpOutgoing("Bob <bob@mail.test>, carol@mail.test"));
    ASSERT_TRUE(s.ok) << s.error << Str(s.trace.transcript);
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(m_sink);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, s.eml);
    // Shows two things at once: the "\n" of the body went out as CR LF, and both dotted lines came
    // back with their original number of dots.
    EXPECT_NE(got[0].message.find("\r\n.\r\n..two dots\r\n"), std::string::npos);
    EXPECT_EQ(got[0].mailFrom, "alice@mail.test");
    EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"bob@mail.test", "carol@mail.test"}));
    EXPECT_EQ(got[0].user, "alice");
    EXPECT_EQ(got[0].mechanism, "PLAIN");
    EXPECT_TRUE(got[0].tls);
    std::string t = Str(s.trace.transcript);
    // Names the version both ends agreed on, so the expected text depends on the TLS libraries in
    // use, not on SendMail alone.
    EXPECT_NE(t.find("P: [STARTTLS] Upgraded to TLS 1.3\n"), std::string::npos) << t;
    EXPECT_NE(t.find("C: AUTH PLAIN ********\n"), std::string::npos) << t;
    EXPECT_NE(t.find("C: [MIME EML Payload "), std::string::npos) << t;
    EXPECT_EQ(t.find("s3cret"), std::string::npos);
    // The prefix ends at the open bracket because what follows is left open; the count 2 stands
    // for bob and carol.
    EXPECT_EQ(Str(s.trace.summary).rfind("SMTP 250 OK (127.0.0.1): 已投递 2 位收件人 (", 0), 0u);
    EXPECT_EQ(s.trace.port, m_sink.Port());
    EXPECT_EQ(Str(s.trace.security), "STARTTLS");
}

// Each mechanism the account asks for, over STARTTLS; SCRAM-SHA-256, which
// the sink does not offer, falls back to PLAIN because the link is TLS.
TEST_F(EMSendMailSmtpTest, EachMechanism) {
    Start(SinkOptions());
    struct Case {
        int32_t mech;
        const char* password;
        const char* used;
        const char* line;
    };
    // PLAIN and XOAUTH2 carry the credentials on the AUTH line itself, so the transcript shows
    // asterisks there. LOGIN and CRAM-MD5 wait for the server's challenge, so their AUTH line ends
    // after the name.
    const Case cases[] = {
        {kEMSaslPlain, "s3cret", "PLAIN", "C: AUTH PLAIN ********\n"},
        {kEMSaslLogin, "s3cret", "LOGIN", "C: AUTH LOGIN\n"},
        {kEMSaslCramMd5, "s3cret", "CRAM-MD5", "C: AUTH CRAM-MD5\n"},
        {kEMSaslXOAuth2, kToken, "XOAUTH2", "C: AUTH XOAUTH2 ********\n"},
        {kEMSaslScramSha256, "s3cret", "PLAIN", "C: AUTH PLAIN ********\n"},
    };
    size_t delivered = 0;
    for (const Case& c : cases) {
        Sent s =
            Send(emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityStartTls, c.mech, c.password),
                 SmtpOutgoing("bob@mail.test"));
        ASSERT_TRUE(s.ok) << c.used << ": " << s.error << Str(s.trace.transcript);
        std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(m_sink);
        // All five cases share one sink, so the expected size runs from 1 to 5 and got.back() is
        // the message of the current case.
        ASSERT_EQ(got.size(), ++delivered);
        EXPECT_EQ(got.back().mechanism, c.used);
        std::string t = Str(s.trace.transcript);
        EXPECT_NE(t.find(c.line), std::string::npos) << t;
        // For XOAUTH2 the password field holds the token, so this covers the token as well.
        EXPECT_EQ(t.find(c.password), std::string::npos) << t;
    }
}

// 251 accepts a recipient; 550 on the second fails the whole send and
// nothing is delivered.
TEST_F(EMSendMailSmtpTest, RecipientReplies) {
    Start(SinkOptions());
    EMAccount account = emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityStartTls, kEMSaslPlain);
    Sent forwarded = Send(account, SmtpOutgoing("forward@mail.test, bob@mail.test"));
    ASSERT_TRUE(forwarded.ok) << forwarded.error;
    // The refused address stands in the middle on purpose: bob is accepted first, and carol must
    // never be named to the server once the 550 has come.
    Sent refused = Send(account, SmtpOutgoing("bob@mail.test, refused@mail.test, carol@mail.test"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "SMTP 收件人 refused@mail.test 被拒绝 (550 5.1.1 No such user here)");
    EXPECT_TRUE(refused.eml.empty());
    EXPECT_FALSE(refused.trace.ok);
    EXPECT_EQ(Str(refused.trace.summary), refused.error);
    EXPECT_EQ(Str(refused.trace.transcript).find("carol@"), std::string::npos);
    // The one delivery is the forwarded message. Bob's accepted RCPT in the second send leads to
    // no partial delivery.
    EXPECT_EQ(ztest::AiosmtpdDeliveries(m_sink).size(), 1u);
}

// A server that refuses AUTH with 535: LOGIN follows PLAIN, and the error
// carries the last code and text.
TEST_F(EMSendMailSmtpTest, AuthRefused) {
    ztest::AiosmtpdOptions o = SinkOptions();
    o.authReply = "535 5.7.8 Authentication credentials invalid";
    Start(o);
    Sent s = Send(emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityStartTls, kEMSaslPlain),
                  SmtpOutgoing("bob@mail.test"));
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "SMTP 登录认证失败 (535 5.7.8 Authentication credentials invalid)，"
                       "请检查邮箱密码或授权码");
    std::string t = Str(s.trace.transcript);
    EXPECT_LT(t.find("C: AUTH PLAIN"), t.find("C: AUTH LOGIN")) << t;
    // The session ends at the login: no envelope is opened, so there is nothing to deliver.
    EXPECT_EQ(t.find("MAIL FROM"), std::string::npos);
    EXPECT_TRUE(ztest::AiosmtpdDeliveries(m_sink).empty());
}

TEST_F(EMSendMailSmtpTest, ImplicitTls) {
    ztest::AiosmtpdOptions o = SinkOptions();
    // The TLS handshake comes before any SMTP text here, so the account has to use kEMSecurityTls;
    // client and sink must agree on this.
    o.implicitTls = true;
    Start(o);
    Sent s = Send(emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityTls, kEMSaslLogin),
                  SmtpOutgoing("bob@mail.test"));
    ASSERT_TRUE(s.ok) << s.error << Str(s.trace.transcript);
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(m_sink);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].tls);
    EXPECT_EQ(got[0].message, s.eml);
}

// On a plain connection a mechanism the server lacks is an error naming it
// and the server's list, and no password goes out; the password
// mechanisms the user chose for a plain account still work.
TEST_F(EMSendMailSmtpTest, PlainConnectionNeverDowngrades) {
    ztest::AiosmtpdOptions o = SinkOptions();
    o.tlsCertificate.clear();
    o.tlsKey.clear();
    // SinkOptions alone leaves CRAM-MD5 and XOAUTH2 available, as EachMechanism shows. Narrowing
    // the list makes all three mechanisms of the loop missing ones.
    o.mechanisms = {"PLAIN", "LOGIN"};
    Start(o);
    // SCRAM-SHA-256 is also missing in EachMechanism, where TLS allows the fallback to PLAIN. Here
    // the same request has to fail because the link is not encrypted.
    for (int32_t mech : {kEMSaslCramMd5, kEMSaslScramSha256, kEMSaslXOAuth2}) {
        Sent s = Send(emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityPlain, mech),
                      SmtpOutgoing("bob@mail.test"));
        EXPECT_FALSE(s.ok);
        const char* name = mech == kEMSaslCramMd5       ? "CRAM-MD5"
                           : mech == kEMSaslScramSha256 ? "SCRAM-SHA-256"
                                                        : "XOAUTH2";
        // The list is expected as "LOGIN PLAIN" although the option above names PLAIN first, so
        // the order in this text matters.
        EXPECT_EQ(s.error, std::string("服务器不支持 ") + name +
                               " 认证，未加密连接不会降级 (服务器支持: LOGIN PLAIN)");
        EXPECT_EQ(Str(s.trace.transcript).find("C: AUTH"), std::string::npos);
    }
    Sent plain = Send(emtest::SmtpTestAccount(m_sink.Port(), kEMSecurityPlain, kEMSaslPlain),
                      SmtpOutgoing("bob@mail.test"));
    ASSERT_TRUE(plain.ok) << plain.error;
    // The three refused sends left no delivery, so index 0 belongs to the plain one.
    EXPECT_FALSE(ztest::AiosmtpdDeliveries(m_sink)[0].tls);
    EXPECT_EQ(plain.trace.port, m_sink.Port());
}

} // namespace
