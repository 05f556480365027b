// The demo workspace: its records and counters, the clock seam, python's
// reading of every demo message and the invitation, that provisioning
// over a store with the user's records keeps every one of them, and that
// what the user puts into a demo account outlives the demo while the mail
// its servers made up does not.
#include "EMDemoValues.h"
#include "EMMailReader.h"
#include "EMMimeWriter.h"
#include "EMStoreFixture.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

using namespace emstoretest;

class EMStoreDemo : public StoreTest {
protected:
    const EMFolder& Folder(const char* id) {
        return S().folders.items[EMStoreFindId(S().folders, id)];
    }
    void ExpectDemoCounts(int32_t userRecords) {
        EXPECT_EQ(S().accounts.count, 3 + userRecords);
        EXPECT_EQ(S().folders.count, 11);
        EXPECT_EQ(S().tags.count, 6);
        EXPECT_EQ(S().contacts.count, 8 + userRecords);
        EXPECT_EQ(S().signatures.count, 3);
        EXPECT_EQ(S().templates.count, 4);
        EXPECT_EQ(S().events.count, 3 + userRecords);
        EXPECT_EQ(S().rules.count, 4 + userRecords);
        EXPECT_EQ(S().messages.count, 8 + userRecords);
        ASSERT_EQ(S().protoTraces.count, 1);
        const EMProtoTrace& t = S().protoTraces.items[0];
        EXPECT_EQ(Str(t.id), "tr-init-sasl");
        EXPECT_TRUE(t.ok);
        EXPECT_NE(Str(t.transcript).find("SCRAM-SHA-256"), std::string::npos);
        EXPECT_EQ(Str(t.transcript).find(kEMDemoWorkPassword), std::string::npos);
    }
};

// The demo accounts name their own signatures; no demo signature is the
// default of every account, so an account added beside the demo signs its
// mail only as its user chose.
TEST_F(EMStoreDemo, DemoSignaturesAreTheDemoAccountsOnly) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    for (int32_t i = 0; i < S().signatures.count; i++) {
        SCOPED_TRACE(Str(S().signatures.items[i].id));
        EXPECT_FALSE(S().signatures.items[i].isDefaultNew);
        EXPECT_FALSE(S().signatures.items[i].isDefaultReply);
    }
    EXPECT_EQ(Str(S().accounts.items[0].defaultSigId), "sig-work");
    EXPECT_EQ(Str(S().accounts.items[0].replySigId), "sig-compact");
}

TEST_F(EMStoreDemo, RecordsCountersAndTheClockSeam) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspaceAt(1500000000)); // a clock before 2023
    ExpectDemoCounts(0);
    EXPECT_EQ(S().nextSeq, kEMFirstSeq);
    const int64_t T = 1762500000;
    EMMessage m;
    ASSERT_TRUE(EMStore::FindMessage("msg-1001", &m));
    EXPECT_EQ(m.dateSec, T - 21600);
    EXPECT_EQ(S().events.items[0].startSec, T + 14400);
    EXPECT_EQ(S().contacts.items[7].lastInteractionSec, T - 7 * 7200);
    EXPECT_EQ(S().contacts.items[7].interactionCount, 3);
    EXPECT_EQ(S().accounts.items[2].lastSyncSec, T - 600);
    EXPECT_EQ(Folder("INBOX").totalCount, 5);
    EXPECT_EQ(Folder("INBOX").unreadCount, 2);
    EXPECT_EQ(Folder("STARRED").totalCount, 3);
    EXPECT_EQ(Folder("TODO").totalCount, 3);
    EXPECT_EQ(Str(Folder("SPAM").nameEn), "Junk / Spam");
    // the phishing sample is scored as a black-listed sender's mail
    ASSERT_TRUE(EMStore::FindMessage("msg-1008", &m));
    EXPECT_NE(Str(m.spfStatus), "PASS");
    EXPECT_GE(m.spamScore, 90);

    // twice: one copy of each
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    ExpectDemoCounts(0);
    ZString id;
    EMStore::NewId(id, "msg");
    EXPECT_EQ(Str(id), "msg-2001");
    // provisioning writes no file
    EXPECT_EQ(FilesStartingWith(Path("eml"), "msg"), std::vector<std::string>{});
}

TEST_F(EMStoreDemo, PythonReadsEveryDemoMessageAndTheInvitation) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    std::vector<std::string> raws;
    for (int n = 1001; n <= 1008; n++) {
        ZString raw;
        EMStore::GetRawEml(raw, ("msg-" + std::to_string(n)).c_str());
        raws.push_back(Str(raw));
    }
    EXPECT_EQ(FilesStartingWith(Path("eml"), "msg"), std::vector<std::string>{}); // none read
    nlohmann::json mail = ReadMail(raws);
    ASSERT_EQ(mail.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mail[i]["defects"], 0);
        EXPECT_FALSE(std::string(mail[i]["subject"]).empty());
        EXPECT_FALSE(std::string(mail[i]["text"]).empty());
        EXPECT_EQ(mail[i]["messageId"], Str(S().messages.items[i].messageId));
    }
    EXPECT_EQ(mail[2]["inReplyTo"], Str(S().messages.items[1].messageId));
    const nlohmann::json& ics = mail[2]["ics"];
    EXPECT_EQ(ics["method"], "REQUEST");
    EXPECT_EQ(ics["uid"], "ev-101@mail.brenlow.app");
    EXPECT_EQ(ics["start"], S().events.items[0].startSec);
    // the calendar writer puts the attendees into one line
    ASSERT_EQ(ics["attendees"].size(), 1u);
    for (const char* who : {kEMDemoSender, "xu.anran@", "liang.xiao@"})
        EXPECT_NE(std::string(ics["attendees"][0]).find(who), std::string::npos) << who;
    // attachment digests: python's over the decoded parts, ours in the records
    for (int i : {2, 4}) {
        const EMMessage& m = S().messages.items[i];
        ASSERT_EQ(mail[i]["attachments"].size(), size_t(m.attachmentCount));
        for (int32_t k = 0; k < m.attachmentCount; k++) {
            EXPECT_EQ(mail[i]["attachments"][k]["sha256"], Str(m.attachments[k].sha256));
            EXPECT_EQ(mail[i]["attachments"][k]["name"], Str(m.attachments[k].fileName));
        }
    }
}

TEST_F(EMStoreDemo, UserRecordsAndFilesSurvive) {
    EMAccount a;
    a.email = Z("me@mail.test");
    a.recvHost = Z("imap.mail.test");
    a.passwordOrToken = Z("user-secret-1");
    ZString accountId, draftId, contactId, eventId, ruleId;
    ASSERT_TRUE(EMStore::SaveAccount(a, &accountId));
    EMCompose c;
    c.accountId = accountId;
    c.toList = Z("bo@mail.test");
    c.subject = Z("mine");
    ASSERT_TRUE(EMStore::SaveDraft(c, &draftId));
    EMContact ct;
    ct.email = Z("bo@mail.test");
    ASSERT_TRUE(EMStore::SaveContact(ct, &contactId));
    EMEvent ev;
    ev.title = Z("Dentist");
    ASSERT_TRUE(EMStore::SaveEvent(ev, &eventId));
    EMRule rule;
    rule.name = Z("r");
    rule.condValue = Z("x");
    ASSERT_TRUE(EMStore::SaveRule(rule, &ruleId));
    std::string secret = ReadFile(Path("secrets/" + Str(accountId) + ".sec"));
    std::string draft = ReadFile(Path("eml/" + Str(draftId) + ".eml"));
    int32_t seq = S().nextSeq;

    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    ExpectDemoCounts(1);
    EXPECT_EQ(S().nextSeq, seq);
    ASSERT_TRUE(EMStore::Save());
    for (const char* pw : {kEMDemoWorkPassword, kEMDemoVipPassword, kEMDemoPop3Password}) {
        EXPECT_EQ(Settings().find(pw), std::string::npos);
        EXPECT_EQ(Index().find(pw), std::string::npos);
    }
    Restart();
    EXPECT_TRUE(EMStore::FindAccount(accountId.CStr(), &a));
    EXPECT_EQ(Str(a.passwordOrToken), "user-secret-1");
    EXPECT_TRUE(EMStore::FindMessage(draftId.CStr(), nullptr));
    EXPECT_NE(EMStoreFindId(S().contacts, contactId.CStr()), -1);
    EXPECT_NE(EMStoreFindId(S().events, eventId.CStr()), -1);
    EXPECT_NE(EMStoreFindId(S().rules, ruleId.CStr()), -1);
    EXPECT_EQ(ReadFile(Path("secrets/" + Str(accountId) + ".sec")), secret);
    EXPECT_EQ(ReadFile(Path("eml/" + Str(draftId) + ".eml")), draft);
    EXPECT_GE(S().nextSeq, seq);
    ZString fresh;
    EMStore::NewId(fresh, "msg");
    EXPECT_GT(std::stoi(Str(fresh).substr(4)), seq);
}

// Only the mail the demo's own servers made up is removed at the next
// start; what the user put into a demo account (an imported file, a draft)
// is kept in recovered/ byte for byte and the start says where.
TEST_F(EMStoreDemo, MailPutIntoTheDemoOutlivesIt) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    const std::string imported =
        "From: Li Lei <li@mail.test>\r\nTo: me@mail.test\r\nSubject: keep me\r\n"
        "Message-ID: <sync.1@mail.test>\r\n\r\nThe user's own mail.\r\n";
    WriteFile(Path("in.eml"), imported);
    EMMessage m;
    ZString error, draftId;
    ASSERT_TRUE(EMStore::ImportEmlToFolder(Path("in.eml").c_str(), nullptr, nullptr, &m, &error))
        << Str(error);
    EXPECT_EQ(Str(m.accountId), "acc-work"); // the only accounts are the demo's
    EMCompose c;
    c.accountId = Z("acc-vip");
    c.toList = Z("bo@mail.test");
    c.subject = Z("draft in the demo");
    ASSERT_TRUE(EMStore::SaveDraft(c, &draftId, &error)) << Str(error);
    for (const char* id : {"acc-work", "acc-pop3"})
        ASSERT_TRUE(EMStore::SyncAccountNow(id, nullptr, nullptr, &error)) << Str(error);
    std::string draft = ReadFile(Path("eml/" + Str(draftId) + ".eml"));
    ASSERT_EQ(FilesStartingWith(Path("eml"), "msg-").size(), 4u);

    Restart();
    EXPECT_TRUE(FilesStartingWith(Path("eml"), "msg-").empty());
    EXPECT_EQ(ReadFile(Path("recovered/" + Str(m.id) + ".eml")), imported);
    EXPECT_EQ(ReadFile(Path("recovered/" + Str(draftId) + ".eml")), draft);
    EXPECT_EQ(FilesStartingWith(Path("recovered"), "msg-").size(), 2u); // not the made-up mail
    ZString notices;
    EMStore::GetOpenNotices(notices);
    EXPECT_EQ(Str(notices), "2 messages not in the message list were kept aside, unchanged, in " +
                                Path("recovered") + ".");
}

// A demo arrival is known by its sender and Message-ID, both naming one
// host, and by the in-process server's number a sync gave it; the form the
// page's sync job wrote before ("<sync@host>") is one too. Anything else in
// a demo account is the user's, kept aside whatever it says of itself.
TEST_F(EMStoreDemo, OnlyTheDemosOwnArrivalsAreRemoved) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    struct Case {
        const char* from;
        const char* messageId;
        const char* uid;
        bool demos;
    } cases[] = {
        {"postmaster@mail.server", "<sync@mail.server>", "imap-uid-1", true},
        {"postmaster@pop.mail.brenlow.app", "<sync@pop.mail.brenlow.app>", "pop3-uidl-1", true},
        {"postmaster@mail.server", "<sync.1762500000@mail.server>", "pop3-uidl-1", true},
        {"postmaster@mail.server", "<sync@mail.test>", "imap-uid-1", false},
        {"postmaster@mail.server", "<sync.17a@mail.server>", "imap-uid-1", false},
        {"postmaster@mail.server", "<sync.@mail.server>", "imap-uid-1", false},
        {"postmaster@mail.server", "<sync.1@mail.server>x", "imap-uid-1", false},
        {"li@mail.server", "<sync@mail.server>", "imap-uid-1", false},
        {"postmaster@mail.server", "<sync@mail.server>", "sent-msg-7", false},
    };
    const int32_t count = int32_t(sizeof cases / sizeof cases[0]);
    EMMessage in[count];
    ZBytes raw[count];
    for (int32_t i = 0; i < count; i++) {
        in[i].fromAddr = Z(cases[i].from);
        in[i].messageId = Z(cases[i].messageId);
        in[i].uid = Z(cases[i].uid);
        in[i].subject = Z("arrival " + std::to_string(i));
        raw[i] = EMMime::BuildEml(in[i]);
    }
    int32_t first = S().messages.count;
    ASSERT_EQ(EMStore::IngestSyncedMessages("acc-work", in, count, EMProtoTrace(), true, raw),
              count);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < count; i++)
        ids.push_back(Str(S().messages.items[first + i].id));
    // the very bytes of an arrival, put in by the user
    const std::string lookAlike =
        "From: postmaster@mail.server\r\nMessage-ID: <sync.1762500000@mail.server>\r\n\r\n"
        "mine\r\n";
    WriteFile(Path("in.eml"), lookAlike);
    EMMessage imported;
    ZString error;
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(Path("in.eml").c_str(), "acc-vip", nullptr, &imported, &error))
        << Str(error);

    Restart();
    int32_t kept = 1;
    for (int32_t i = 0; i < count; i++) {
        SCOPED_TRACE(cases[i].messageId + std::string(" ") + cases[i].from);
        EXPECT_FALSE(Exists(Path("eml/" + ids[size_t(i)] + ".eml")));
        EXPECT_EQ(Exists(Path("recovered/" + ids[size_t(i)] + ".eml")), !cases[i].demos);
        kept += cases[i].demos ? 0 : 1;
    }
    EXPECT_EQ(ReadFile(Path("recovered/" + Str(imported.id) + ".eml")), lookAlike);
    ZString notices;
    EMStore::GetOpenNotices(notices);
    EXPECT_EQ(Str(notices), std::to_string(kept) +
                                " messages not in the message list were kept aside, unchanged, "
                                "in " +
                                Path("recovered") + ".");
}

// The demo workspace and an account of the user's own, whose id *id gets.
void DemoBesideUserAccount(ZString* id) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    EMAccount a;
    a.email = Z("me@mail.test");
    a.recvHost = Z("imap.mail.test");
    ASSERT_TRUE(EMStore::SaveAccount(a, id));
}

// A file handed to the program goes to the user's own account once there
// is one, not to the demo's first.
TEST_F(EMStoreDemo, ImportsGoToTheUsersAccount) {
    ZString accountId, error;
    ASSERT_NO_FATAL_FAILURE(DemoBesideUserAccount(&accountId));
    WriteFile(Path("in.eml"), "From: li@mail.test\r\nSubject: mine\r\n\r\nbody\r\n");
    EMMessage m;
    ASSERT_TRUE(EMStore::ImportEmlToFolder(Path("in.eml").c_str(), "", "", &m, &error))
        << Str(error);
    EXPECT_EQ(Str(m.accountId), Str(accountId));
    ASSERT_TRUE(EMStore::ImportEmlToFolder(Path("in.eml").c_str(), "acc-vip", "", &m, &error));
    EXPECT_EQ(Str(m.accountId), "acc-vip"); // a demo account chosen by name stays chosen
}

// The demo's folders are not kept: the user's mail moved into one is back
// in the inbox at the next start, and the start says so.
TEST_F(EMStoreDemo, UserMailInADemoFolderComesBackToTheInbox) {
    ZString accountId, error;
    ASSERT_NO_FATAL_FAILURE(DemoBesideUserAccount(&accountId));
    WriteFile(Path("in.eml"), "From: li@mail.test\r\nSubject: filed\r\n\r\nbody\r\n");
    EMMessage m;
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(Path("in.eml").c_str(), accountId.CStr(), "", &m, &error))
        << Str(error);
    const char* ids[] = {m.id.CStr()};
    ASSERT_TRUE(EMStore::BatchUpdateMessages(ids, 1, "MOVE_FOLDER", "fld-arch", nullptr, &error))
        << Str(error);
    Restart();
    EMMessage back;
    ASSERT_TRUE(EMStore::FindMessage(m.id.CStr(), &back));
    EXPECT_EQ(Str(back.folderId), "INBOX");
    EXPECT_NE(Index().find("\"folderId\":\"INBOX\""), std::string::npos);
    ZString notices;
    EMStore::GetOpenNotices(notices);
    EXPECT_EQ(Str(notices),
              "1 message in a folder of the demo workspace, which is not kept, is back in the "
              "Inbox.");
}

} // namespace
