// Whole sends from the store: a demo account through the in-process SMTP
// server, and a real account through an aiosmtpd sink on loopback, where
// the delivered bytes are the stored files and a refused recipient stops
// the send with what was delivered booked and the draft kept.
#include "EMDemoValues.h"
#include "EMStoreFixture.h"
#include "ZTestAiosmtpd.h"

namespace {

using namespace emstoretest;

// Sends composed mail through the store and compares the outcome with the stored messages and, for
// the real account, with what a local SMTP sink received. The fixture supplies an account aimed at
// the sink, a message in separate-send mode, which yields one copy per recipient, and the stored
// file of a message. The sink has to run before its account is added, because the account needs
// its port. Deliveries and stored messages add up within a test, so later counts build on earlier
// sends.
class EMStoreSendNow : public StoreTest {
protected:
    EMAccount& SinkAccount(int port) {
        EMAccount& a = AddAccount("acc-2001", "mia@mail.test");
        a.displayName = Z("Mia Chen");
        a.smtpHost = Z("127.0.0.1");
        a.smtpPort = uint16_t(port);
        a.smtpSecurity = kEMSecurityPlain;
        a.saslMech = kEMSaslPlain;
        a.username = Z("mia");
        a.passwordOrToken = Z("s3cret-pw");
        return a;
    }
    // The body holds a line starting with a dot, which SMTP doubles in transit and the receiver
    // undoes, so the byte comparison covers that step. The subject is partly non-ASCII.
    static EMCompose Compose(const char* accountId, const char* to) {
        EMCompose c;
        c.accountId = Z(accountId);
        c.toList = Z(to);
        c.subject = Z("Status 状态");
        c.textBody = Z("line one\n.dot line");
        c.separateSend = true;
        return c;
    }
    std::string FileOf(const ZString& id) { return ReadFile(Path("eml/" + Str(id) + ".eml")); }
};

TEST_F(EMStoreSendNow, DemoAccountSendsInMemory) {
    EMAccount& a = AddAccount("acc-work", kEMDemoSender);
    a.smtpHost = Z(kEMDemoSmtpHost);
    a.passwordOrToken = Z("Demo-Pass-123");
    EMSendResult r;
    ASSERT_TRUE(EMStore::SendComposedMail(Compose("acc-work", "a@mail.test, b@mail.test"), &r))
        << Str(r.error);
    // Two recipients in separate-send mode make two sends, each with its own protocol trace.
    EXPECT_EQ(r.sentCount, 2);
    EXPECT_EQ(S().protoTraces.count, 2);
    EXPECT_NE(Str(r.transcript).find("AUTH PLAIN ********"), std::string::npos);
    EXPECT_EQ(Str(r.transcript).find("Demo-Pass-123"), std::string::npos);
    EXPECT_GT(S().messages.items[0].sizeBytes, 0u);
    // Nothing left the machine, and the result says so.
    EXPECT_EQ(Str(r.smtpStatusText), "邮件留在了演示工作区：演示账号不向外发送，收件人不会收到");

    // a quick reply to what was sent, and its refusal
    ASSERT_TRUE(EMStore::QuickReplyMail(Str(r.firstSentMsgId).c_str(), "ok", false, &r));
    // Two copies from the first send plus the reply.
    EXPECT_EQ(S().messages.count, 3);
    EXPECT_FALSE(EMStore::QuickReplyMail("msg-none", "ok", false, &r));
    EXPECT_EQ(Str(r.error), "原邮件不存在或快速回复内容为空");
}

TEST_F(EMStoreSendNow, SinkGetsWhatIsStoredAndARefusalStopsTheRest) {
    ztest::AiosmtpdOptions o;
    o.users = {{"mia", "s3cret-pw"}};
    // Only bo is refused, so the sink still accepts ann before him and would accept cy after him.
    o.rcptReplies = {{"bo@mail.test", "550 5.1.1 no such user"}};
    ztest::TestServer sink;
    std::string error;
    ASSERT_TRUE(sink.Start(ztest::AiosmtpdSpec(o), &error)) << error;
    SinkAccount(sink.Port());

    EMSendResult r;
    ASSERT_TRUE(
        EMStore::SendComposedMail(Compose("acc-2001", "Ann <ann@mail.test>, cy@mail.test"), &r))
        << Str(r.error);
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(sink);
    ASSERT_EQ(got.size(), 2u);
    for (int32_t i = 0; i < 2; i++) {
        const EMMessage& m = S().messages.items[i];
        EXPECT_EQ(got[size_t(i)].message, FileOf(m.id)) << i;
        EXPECT_EQ(m.sizeBytes, FileOf(m.id).size());
        EXPECT_EQ(got[size_t(i)].user, "mia");
    }
    // The envelope carries the bare address without the display name, and one recipient per
    // delivery.
    EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"ann@mail.test"});
    EXPECT_EQ(got[1].rcptTos, std::vector<std::string>{"cy@mail.test"});
    EXPECT_EQ(Str(r.smtpStatusText), "250 2.0.0 OK: 分别发送完成，共独立投递 2 封一对一邮件");

    // the second of three is refused: one booked copy, the draft kept
    EMCompose c = Compose("acc-2001", "ann@mail.test, bo@mail.test, cy@mail.test");
    ZString draftId;
    ASSERT_TRUE(EMStore::SaveDraft(c, &draftId));
    c.draftId = draftId;
    // Taken after the draft is saved, so the draft is counted already. The value is also the index
    // at which the next booked message lands.
    int32_t before = S().messages.count;
    EXPECT_FALSE(EMStore::SendComposedMail(c, &r));
    EXPECT_EQ(r.sentCount, 1);
    EXPECT_EQ(S().messages.count, before + 1);
    EXPECT_TRUE(EMStore::FindMessage(draftId.CStr(), nullptr));
    std::string text = Str(r.error);
    EXPECT_NE(text.find("bo@mail.test"), std::string::npos) << text;
    // The search for cy starts at this label, so the address must stand in the list of unsent
    // recipients and not merely somewhere in the error.
    size_t unsent = text.find("尚未发送：");
    ASSERT_NE(unsent, std::string::npos) << text;
    EXPECT_NE(text.find("cy@mail.test", unsent), std::string::npos) << text;
    got = ztest::AiosmtpdDeliveries(sink);
    // Two deliveries from the first send and ann's copy from the second.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].message, FileOf(S().messages.items[before].id));
    // Reloading shows that the failed send still put its booked copy on disk.
    Restart();
    EXPECT_EQ(S().messages.count, before + 1);
}

TEST_F(EMStoreSendNow, UnknownAccountSendsNothing) {
    EMSendResult r;
    EXPECT_FALSE(EMStore::SendComposedMail(Compose("acc-9", "a@mail.test"), &r));
    EXPECT_EQ(Str(r.error), "Account not found");
    EXPECT_EQ(S().messages.count, 0);
}

} // namespace
