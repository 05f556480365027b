// International addresses (RFC 6531) against aiosmtpd with and without
// SMTPUTF8: declared on MAIL FROM when offered and needed, refused before
// MAIL FROM with the address named when not offered, and ASCII mail sent
// as before.
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMJobTexts.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSendJob.h"
#include "ZTestAiosmtpd.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using emtest::Str;

// Checks when SendMail asks for SMTPUTF8, by varying two things: whether the server offers it and
// whether an address needs it. Utf8Send does the whole round for one pair, from starting a sink to
// collecting the outcome in a Utf8Sent, and the tests only inspect that. Because each call has its
// own sink, the recorded deliveries belong to that one message.
struct Utf8Sent {
    bool ok = false;
    std::string error, transcript;
    std::vector<ztest::SmtpDelivery> got;
};

Utf8Sent Utf8Send(bool offered, const char* to) {
    ztest::AiosmtpdOptions o;
    o.users = {{"alice", "s3cret"}};
    o.smtpUtf8 = offered;
    ztest::TestServer sink;
    std::string error;
    EXPECT_TRUE(sink.Start(ztest::AiosmtpdSpec(o), &error)) << error;
    EMAccount account = emtest::SmtpTestAccount(sink.Port(), kEMSecurityPlain, kEMSaslPlain);
    EMMessage m;
    m.messageId = ZString::FromCString("<utf8@mail.test>");
    m.fromAddr = ZString::FromCString("alice@mail.test");
    m.toList = ZString::FromCString(to);
    // The subject is non-ASCII in every send, so a send without SMTPUTF8 also shows that header
    // text alone does not call for the extension.
    m.subject = ZString::FromCString("Grüße");
    m.textBody = ZString::FromCString("body");
    m.dateSec = 1765800000;
    EMProtoTrace trace;
    ZString text;
    Utf8Sent s;
    s.ok = EMProtocol::SendMail(account, m, nullptr, &trace, &text);
    s.error = Str(text);
    s.transcript = Str(trace.transcript);
    // Read while sink is still in scope; the server object is destroyed when this function
    // returns.
    s.got = ztest::AiosmtpdDeliveries(sink);
    return s;
}

bool HasOption(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

class EMSendMailUtf8Test : public ::testing::Test {
protected:
    void SetUp() override { EMProtocol::RenewCancelToken(kEMJobSend); }
};

TEST_F(EMSendMailUtf8Test, DeclaredWhenOfferedAndNeeded) {
    Utf8Sent s = Utf8Send(true, "Jörg <jörg@exämple.test>");
    ASSERT_TRUE(s.ok) << s.error << "\n" << s.transcript;
    ASSERT_EQ(s.got.size(), 1u);
    EXPECT_TRUE(HasOption(s.got[0].mailOptions, "SMTPUTF8")) << s.transcript;
    EXPECT_EQ(s.got[0].rcptTos, std::vector<std::string>{"jörg@exämple.test"});
    // The display name is still sent as an encoded word, while the address stays in raw UTF-8,
    // since encoded words are not allowed inside an address.
    EXPECT_NE(s.got[0].message.find("To: =?UTF-8?B?SsO2cmc=?= <jörg@exämple.test>\r\n"),
              std::string::npos)
        << s.got[0].message.substr(0, 300);
}

TEST_F(EMSendMailUtf8Test, RefusedBeforeMailFromWhenNotOffered) {
    Utf8Sent s = Utf8Send(false, "Jörg <jörg@exämple.test>");
    EXPECT_FALSE(s.ok);
    ZString want;
    // Built from the same format text SendMail's message is compared with, so rewording that text
    // does not break the test; the address filled in still has to match.
    ZString::Format(want, kEMTextSmtpNoUtf8Address, "jörg@exämple.test");
    EXPECT_EQ(s.error, Str(want));
    EXPECT_EQ(s.transcript.find("MAIL FROM"), std::string::npos) << s.transcript;
    EXPECT_TRUE(s.got.empty());
}

// ASCII addresses (a non-ASCII name and subject go out encoded): no
// SMTPUTF8, with or without the server offering it.
TEST_F(EMSendMailUtf8Test, AsciiMailAsBefore) {
    // The false round matters most: mail that needs no extension must still pass a server that
    // lacks it.
    for (bool offered : {true, false}) {
        Utf8Sent s = Utf8Send(offered, "王芳 <wang@mail.test>");
        ASSERT_TRUE(s.ok) << s.error << "\n" << s.transcript;
        ASSERT_EQ(s.got.size(), 1u);
        EXPECT_FALSE(HasOption(s.got[0].mailOptions, "SMTPUTF8"));
        EXPECT_NE(s.transcript.find("C: MAIL FROM:<alice@mail.test>"), std::string::npos);
        EXPECT_NE(s.got[0].message.find("To: =?UTF-8?B?546L6Iqz?= <wang@mail.test>\r\n"),
                  std::string::npos)
            << s.got[0].message.substr(0, 300);
    }
}

} // namespace
