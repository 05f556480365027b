// The send job's envelope checks, in order, and the demo accounts'
// submission to the in-process SMTP server with its transcript byte for
// byte.
#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSendJob.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using ztest::Str;

// Runs SendMail with a demo account, so the conversation takes place in process and its transcript
// can be compared as text. SendDemoAccount and SimulatedOutgoing together give a pair that can be
// sent, and the tests change single fields of it to reach one refusal or one limit. Refused sends
// are expected to leave transcript and stored message empty. The last test calls
// IsValidSmtpAddress directly, without a send.
EMAccount SendDemoAccount() {
    EMAccount a;
    a.id = ZString::FromCString("acc-work");
    a.email = ZString::FromCString("dev.team@mail.brenlow.app");
    a.passwordOrToken = ZString::FromCString("Demo-Pass-123");
    a.smtpHost = ZString::FromCString(kEMDemoSmtpHost);
    // Zero means no port was chosen; the trace of a successful send is expected to show 465
    // instead.
    a.smtpPort = 0;
    return a;
}

EMMessage SimulatedOutgoing(const char* to) {
    EMMessage m;
    m.id = ZString::FromCString("msg-7");
    m.messageId = ZString::FromCString("<msg-7@mail.brenlow.app>");
    m.fromAddr = ZString::FromCString("dev.team@mail.brenlow.app");
    m.toList = ZString::FromCString(to);
    m.subject = ZString::FromCString("Status");
    m.textBody = ZString::FromCString("first\n.dot line\nlast");
    m.dateSec = 1765800000;
    return m;
}

std::string Addresses(const char* prefix, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; i++)
        s += (i ? ", " : "") + std::string(prefix) + std::to_string(i) + "@mail.test";
    return s;
}

TEST(EMSendSimulatedTest, TranscriptAndStoredMessage) {
    EMAccount account = SendDemoAccount();
    EMMessage message = SimulatedOutgoing("Ann <ann@mail.test>, bob@mail.test");
    ZBytes eml;
    EMProtoTrace trace;
    ZString error;
    ASSERT_TRUE(EMProtocol::SendMail(account, message, &eml, &trace, &error)) << Str(error);
    std::string t = Str(trace.transcript);
    std::string head = "S: 220 smtp.mail.brenlow.app\n"
                       "C: EHLO ostrel.workstation\n";
    ASSERT_EQ(t.rfind(head, 0), 0u) << t;
    // One search text over three lines also proves that they are adjacent: MAIL FROM directly
    // follows the accepted login.
    size_t mail = t.find("C: AUTH PLAIN ********\n"
                         "S: 235 2.7.0 Authentication successful (SASL)\n"
                         "C: MAIL FROM:<dev.team@mail.brenlow.app>\n");
    EXPECT_NE(mail, std::string::npos) << t;
    EXPECT_NE(t.find("C: RCPT TO:<ann@mail.test>\nS: 250"), std::string::npos) << t;
    EXPECT_NE(t.find("C: RCPT TO:<bob@mail.test>\nS: 250"), std::string::npos) << t;
    EXPECT_NE(t.find("C: DATA\nS: 354"), std::string::npos) << t;
    // The transcript shows the line as sent, with its leading dot doubled; the stored message
    // checked below keeps the single dot of the body.
    EXPECT_NE(t.find("C: ..dot line\n"), std::string::npos) << t;
    EXPECT_NE(t.find("C: QUIT\nS: 221"), std::string::npos) << t;
    EXPECT_EQ(t.find("Demo-Pass-123"), std::string::npos);
    std::string stored((const char*)eml.Data(), size_t(eml.Size()));
    EXPECT_NE(stored.find("\r\n.dot line\r\n"), std::string::npos);
    EXPECT_EQ(Str(trace.protocol), "SMTP");
    EXPECT_EQ(Str(trace.host), kEMDemoSmtpHost);
    EXPECT_EQ(trace.port, 465);
    EXPECT_EQ(Str(trace.id).rfind("tr-smtp-", 0), 0u);
    EXPECT_EQ(Str(trace.summary).rfind("SMTP 250 OK: 已投递 2 位收件人 (", 0), 0u);
}

TEST(EMSendSimulatedTest, WholeTranscriptOfOneRecipient) {
    EMAccount account = SendDemoAccount();
    EMMessage message = SimulatedOutgoing("ann@mail.test");
    message.textBody = ZString::FromCString("hi");
    EMProtoTrace trace;
    // Both the stored message and the error text are optional outputs: null is passed for each and
    // the send still succeeds.
    ASSERT_TRUE(EMProtocol::SendMail(account, message, nullptr, &trace, nullptr));
    std::string t = Str(trace.transcript);
    // The transcript is compared from both ends, everything up to the 354 reply here and
    // everything from the closing "." below. The message data between them is not pinned.
    std::string start = "S: 220 smtp.mail.brenlow.app\n"
                        "C: EHLO ostrel.workstation\n"
                        "S: 250 smtp.mail.brenlow.app\n"
                        "C: AUTH PLAIN ********\n"
                        "S: 235 2.7.0 Authentication successful (SASL)\n"
                        "C: MAIL FROM:<dev.team@mail.brenlow.app>\n"
                        "S: 250 OK\n"
                        "C: RCPT TO:<ann@mail.test>\n"
                        "S: 250 OK\n"
                        "C: DATA\n"
                        "S: 354 start mail input; end with <CRLF>.<CRLF>\n";
    std::string end = "C: .\n"
                      "S: 250 OK\n"
                      "C: QUIT\n"
                      "S: 221 bye\n";
    EXPECT_EQ(t.substr(0, start.size()), start) << t;
    // Has to stop the test when the transcript is too short: the subtraction on the next line is
    // unsigned and would wrap around.
    ASSERT_GE(t.size(), end.size());
    EXPECT_EQ(t.substr(t.size() - end.size()), end) << t;
}

TEST(EMSendSimulatedTest, EnvelopeChecksInOrder) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each gets
        // the account and message to alter as arguments.
        void (*change)(EMAccount&, EMMessage&);
        const char* error;
    };
    const Case cases[] = {
        {"no password", [](EMAccount& a, EMMessage&) { a.passwordOrToken.Clear(); },
         "Account password or token is missing"},
        {"CR LF in To",
         [](EMAccount&, EMMessage& m) { m.toList = ZString::FromCString("a@x.test\r\nRCPT"); },
         "Rejected control/CRLF characters in SMTP envelope header"},
        {"LF in host",
         [](EMAccount& a, EMMessage&) { a.smtpHost = ZString::FromCString("smtp\n.test"); },
         "Rejected control/CRLF characters in SMTP envelope header"},
        {"33 in To",
         [](EMAccount&, EMMessage& m) {
             // 33 is one more than the 32 that FullFieldsAndSenderFallback sends successfully.
             m.toList = ZString::FromCString(Addresses("t", 33).c_str());
         },
         "More than 32 addresses in To, Cc or Bcc: nothing was sent"},
        {"40 in Bcc",
         [](EMAccount&, EMMessage& m) {
             // To still holds one good address, yet the send is refused as a whole instead of
             // going out without the surplus Bcc addresses.
             m.bccList = ZString::FromCString(Addresses("b", 40).c_str());
         },
         "More than 32 addresses in To, Cc or Bcc: nothing was sent"},
        {"no recipient", [](EMAccount&, EMMessage& m) { m.toList.Clear(); },
         "No valid recipient address in To/Cc/Bcc"},
        {"254-byte host",
         [](EMAccount& a, EMMessage&) {
             // 250 letters and the four bytes of ".app" make 254.
             a.smtpHost = ZString::FromCString((std::string(250, 'h') + ".app").c_str());
             a.id = ZString::FromCString("acc-work");
         },
         "Invalid SMTP sender address or host"},
        {"sender without at",
         [](EMAccount&, EMMessage& m) { m.fromAddr = ZString::FromCString("nobody"); },
         "Invalid SMTP sender address or host"},
        {"at sign last", [](EMAccount&, EMMessage& m) { m.toList = ZString::FromCString("ann@"); },
         "Invalid SMTP recipient address"},
        {"real account without host",
         [](EMAccount& a, EMMessage&) {
             // The id is changed along with the host, so the account no longer counts as a demo
             // one and the missing host gets its own message.
             a.id = ZString::FromCString("acc-1001");
             a.smtpHost.Clear();
         },
         "未配置邮件服务器地址"},
    };
    for (const Case& c : cases) {
        // A new pair for every case, so the change made by one case does not carry over into the
        // next.
        EMAccount account = SendDemoAccount();
        EMMessage message = SimulatedOutgoing("ann@mail.test");
        c.change(account, message);
        EMProtoTrace trace;
        ZString error;
        ZBytes eml;
        EXPECT_FALSE(EMProtocol::SendMail(account, message, &eml, &trace, &error)) << c.name;
        EXPECT_EQ(Str(error), c.error) << c.name;
        // An empty transcript shows that the refusal came before the first line of the
        // conversation, not from a server reply.
        EXPECT_TRUE(trace.transcript.IsEmpty()) << c.name;
        EXPECT_EQ(eml.Size(), 0) << c.name;
    }
}

// 32 in To and 32 in Cc: 64 envelope recipients; an empty From falls back
// to the account's address.
TEST(EMSendSimulatedTest, FullFieldsAndSenderFallback) {
    EMAccount account = SendDemoAccount();
    // The limit of 32 holds for each field, not for their sum: 32 in To and 32 in Cc are both
    // accepted and make the 64 in the summary.
    EMMessage message = SimulatedOutgoing(Addresses("t", 32).c_str());
    message.ccList = ZString::FromCString(Addresses("c", 32).c_str());
    message.fromAddr.Clear();
    EMProtoTrace trace;
    ZString error;
    ASSERT_TRUE(EMProtocol::SendMail(account, message, nullptr, &trace, &error))
        << Str(error) << Str(trace.transcript);
    std::string t = Str(trace.transcript);
    EXPECT_NE(t.find("C: RCPT TO:<c31@mail.test>"), std::string::npos);
    EXPECT_NE(t.find("C: MAIL FROM:<dev.team@mail.brenlow.app>"), std::string::npos);
    EXPECT_EQ(Str(trace.summary).rfind("SMTP 250 OK: 已投递 64 位收件人", 0), 0u);
}

TEST(EMSendSimulatedTest, SmtpAddressTable) {
    struct Case {
        const char* address;
        bool valid;
    };
    // "@mail.test" is 10 bytes, so 244 + 10 = 254 is the longest address accepted and 245 + 10 =
    // 255 is refused. Both strings must outlive the table, which keeps only their c_str()
    // pointers.
    std::string longest = std::string(244, 'a') + "@mail.test"; // 254
    std::string tooLong = std::string(245, 'a') + "@mail.test"; // 255
    // An address needs text on both sides of an at sign, and a second at sign is allowed. Spaces,
    // quotes, angle brackets, backslashes and control characters, DEL included, are refused
    // wherever they stand.
    const Case cases[] = {
        {"a@b", true},
        {"first.last+tag@mail.test", true},
        {"@b", false},
        {"a@", false},
        {"a b@c", false},
        {"a\"b@c", false},
        {"<a@b>", false},
        {"a\\b@c", false},
        {"a@b\x7f", false},
        {"a\t@b", false},
        {"", false},
        {"nobody", false},
        {"a@b@c", true},
        {longest.c_str(), true},
        {tooLong.c_str(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EMProtocol::IsValidSmtpAddress(c.address), c.valid) << c.address;
    // Null is answered with false, like the empty string in the table.
    EXPECT_FALSE(EMProtocol::IsValidSmtpAddress(nullptr));
}

} // namespace
