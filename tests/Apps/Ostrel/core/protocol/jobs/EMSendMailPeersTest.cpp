// SendMail beside real peers: swaks sends the same message to the same
// aiosmtpd (same commands in the same order, same delivered bytes), and
// dovecot's submission service authenticates SCRAM-SHA-256 and relays to
// the sink.
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSendJob.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDovecot.h"
#include "ZTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using emtest::Str;

// Sends one message through SendMail and judges the result with tools that share none of its code.
// Both tests start an aiosmtpd sink, pass it the message from PeersOutgoing and read the
// deliveries back. The first hands the bytes SendMail reported to swaks, then compares command
// words, reduced by Verbs, and both deliveries. The second puts dovecot between client and sink,
// so a message reaching the sink shows that dovecot took the login and relayed. The send job's
// cancel token is renewed before each test.
EMAccount SmtpAccount(int port, int32_t mech, const char* password) {
    return emtest::SmtpTestAccount(port, kEMSecurityStartTls, mech, password);
}

EMMessage PeersOutgoing() {
    EMMessage m;
    m.id = ZString::FromCString("msg-43");
    m.messageId = ZString::FromCString("<msg-43@mail.test>");
    m.fromAddr = ZString::FromCString("alice@mail.test");
    m.toList = ZString::FromCString("bob@mail.test");
    m.subject = ZString::FromCString("Peers");
    // The lone "." line would end the SMTP data early if it were sent as written, so a delivery
    // with "two" in it depends on the dot being doubled on the wire.
    m.textBody = ZString::FromCString("one\n.\ntwo");
    m.dateSec = 1765800000;
    return m;
}

ztest::AiosmtpdOptions Sink() {
    const ztest::TrustmeCa& ca = emtest::SharedTestCa();
    ztest::AiosmtpdOptions o;
    o.users = {{"alice", "s3cret"}};
    o.tlsCertificate = ca.CertChain();
    o.tlsKey = ca.Key();
    return o;
}

// The command words of a transcript's client lines, the message data left
// out: "C: " lines of ours, " -> " and " ~> " lines of swaks.
std::vector<std::string> Verbs(const std::string& transcript, bool swaks) {
    std::vector<std::string> verbs;
    std::istringstream in(transcript);
    std::string line;
    bool inData = false;
    while (std::getline(in, line)) {
        std::string text;
        if (!swaks && line.rfind("C: ", 0) == 0) text = line.substr(3);
        // swaks marks lines sent in clear with " -> " and lines sent inside TLS with " ~> ". Both
        // markers are four characters long, so one substr(4) strips either.
        if (swaks && (line.rfind(" -> ", 0) == 0 || line.rfind(" ~> ", 0) == 0))
            text = line.substr(4);
        if (text.empty()) continue;
        // The word ends at the first space or colon: "MAIL FROM:<a@b>" gives "MAIL". "QUIT" has
        // neither, so the search returns npos and substr keeps the whole text.
        std::string verb = text.substr(0, text.find_first_of(" :"));
        // QUIT is tested before the push and DATA after it, so both words are kept while the lines
        // between them are dropped. This needs a message without a line whose first word is QUIT.
        if (verb == "QUIT") inData = false;
        if (!inData) verbs.push_back(verb);
        if (verb == "DATA") inData = true;
    }
    return verbs;
}

class EMSendMailPeersTest : public ::testing::Test {
protected:
    void SetUp() override { EMProtocol::RenewCancelToken(kEMJobSend); }
};

TEST_F(EMSendMailPeersTest, SameConversationAndBytesAsSwaks) {
    ztest::TestServer sink;
    std::string error;
    ASSERT_TRUE(sink.Start(ztest::AiosmtpdSpec(Sink()), &error)) << error;
    EMAccount account = SmtpAccount(sink.Port(), kEMSaslPlain, "s3cret");
    ZBytes eml;
    EMProtoTrace trace;
    ZString sendError;
    ASSERT_TRUE(EMProtocol::SendMail(account, PeersOutgoing(), &eml, &trace, &sendError))
        << Str(sendError);

    std::string file = sink.Path("swaks.eml");
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before swaks opens it. Binary mode keeps the CR LF pairs as they are.
    std::ofstream(file, std::ios::binary) << emtest::Bytes(eml);
    int exitCode = -1;
    std::string swaks =
        ztest::RunCommand("swaks --server 127.0.0.1 --port " + std::to_string(sink.Port()) +
                              " --tls --auth PLAIN --auth-user alice --auth-password s3cret"
                              " --ehlo ostrel.client --from alice@mail.test --to bob@mail.test"
                              " --data " +
                              file + " 2>&1",
                          "", &exitCode);
    ASSERT_EQ(exitCode, 0) << swaks;

    std::vector<std::string> ours = Verbs(Str(trace.transcript), false);
    EXPECT_EQ(ours, Verbs(swaks, true)) << Str(trace.transcript) << "\n" << swaks;
    // The literal list pins the sequence itself, since two equally short transcripts would also
    // match each other. EHLO comes twice because the session starts over after STARTTLS.
    EXPECT_EQ(ours, (std::vector<std::string>{"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT",
                                              "DATA", "QUIT"}));
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(sink);
    // The sink lists deliveries in order of arrival: index 0 is SendMail's, index 1 is that of
    // swaks.
    ASSERT_EQ(got.size(), 2u);
    // swaks ends the data with a CR LF of its own before the "." line.
    EXPECT_EQ(got[0].message + "\r\n", got[1].message);
    EXPECT_EQ(got[0].message, emtest::Bytes(eml));
}

TEST_F(EMSendMailPeersTest, DovecotSubmissionScram) {
    ztest::TestServer sink;
    std::string error;
    ztest::AiosmtpdOptions plainSink = Sink();
    // Without certificate and key the sink has no TLS to offer, which is what lets authRequireTls
    // below keep AUTH out of its greeting.
    plainSink.tlsCertificate.clear();
    plainSink.tlsKey.clear();
    // No AUTH offered, so the relay sends MAIL FROM without an AUTH= parameter.
    plainSink.authRequireTls = true;
    ASSERT_TRUE(sink.Start(ztest::AiosmtpdSpec(plainSink), &error)) << error;
    ztest::DovecotOptions o = emtest::TlsDovecot({{"alice", "s3cret"}});
    o.protocols = {"submission"};
    // PLAIN and LOGIN are offered beside SCRAM so that the wrong password at the end of the test
    // has a fallback to try.
    o.mechanisms = "plain login scram-sha-256";
    o.extraConfig = "hostname = submission.test\n"
                    "submission_relay_host = 127.0.0.1\n"
                    "submission_relay_port = " +
                    std::to_string(sink.Port()) + "\nsubmission_relay_trusted = no\n";
    ztest::TestServer dovecot;
    ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(o), &error)) << error;

    EMAccount account = SmtpAccount(dovecot.Port(0), kEMSaslScramSha256, "s3cret");
    ZBytes eml;
    EMProtoTrace trace;
    ZString sendError;
    ASSERT_TRUE(EMProtocol::SendMail(account, PeersOutgoing(), &eml, &trace, &sendError))
        << Str(sendError) << Str(trace.transcript) << dovecot.Log();
    std::string t = Str(trace.transcript);
    EXPECT_NE(t.find("C: AUTH SCRAM-SHA-256 ********\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("s3cret"), std::string::npos);
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(sink);
    ASSERT_EQ(got.size(), 1u);
    // The lone "." line has now crossed two SMTP hops, doubled and restored on each. The checks
    // search for parts instead of comparing whole messages because a relay adds trace headers of
    // its own.
    EXPECT_NE(got[0].message.find("\r\n.\r\n"), std::string::npos);
    EXPECT_NE(got[0].message.find("Message-ID: <msg-43@mail.test>"), std::string::npos);

    // A wrong password: SCRAM fails, the LOGIN fallback over TLS too.
    EMAccount wrong = SmtpAccount(dovecot.Port(0), kEMSaslScramSha256, "wrong");
    EMProtoTrace failed;
    EXPECT_FALSE(EMProtocol::SendMail(wrong, PeersOutgoing(), nullptr, &failed, &sendError));
    // rfind with position 0 is a prefix test. The text after the code is dovecot's wording and
    // stays open.
    EXPECT_EQ(Str(sendError).rfind("SMTP 登录认证失败 (535", 0), 0u) << Str(sendError);
    // Still the one delivery from the first send: the failed login relayed nothing.
    EXPECT_EQ(ztest::AiosmtpdDeliveries(sink).size(), 1u);
}

} // namespace
