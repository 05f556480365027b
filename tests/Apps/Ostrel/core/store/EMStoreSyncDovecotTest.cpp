// Whole syncs of stored accounts against dovecot (IMAP and POP3): the
// files are the server's bytes, a second sync adds nothing and fetches
// nothing, a store that holds more than one sync window re-downloads
// nothing, and after a UIDVALIDITY reset the new mail with reused UIDs
// arrives while the mail already held does not come twice.
#include "EMJobFrame.h"
#include "EMJobTestSupport.h"
#include "EMStoreFixture.h"
#include "ZTestDovecot.h"

#include <algorithm>
#include <glob.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using namespace emstoretest;

// Runs account syncs against one dovecot server that is started once for the suite and shared
// through this pointer. Each test has a mailbox of its own, so UIDs and messages do not mix
// between tests. Mail is put on the server through doveadm, an account is stored for the user, and
// a sync then returns the number added and a page with the protocol transcript. Message texts
// depend only on user and number, so a test can build the same text again and compare it with the
// stored file.
ztest::TestServer* g_dovecot = nullptr;

// The same number always gives the same Message-ID and bytes. The last line starts with two dots,
// so the dot doubling of POP3 has to be undone correctly for the file to match.
std::string Message(const std::string& user, int n) {
    return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
           "@mail.test>\r\nTo: " + user + "@mail.test\r\nSubject: Note " + std::to_string(n) +
           "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <m" + std::to_string(n) + "." +
           user + "@mail.test>\r\n\r\nBody of " + std::to_string(n) + "\r\n..dots\r\n";
}

std::string Admin(const std::string& arguments, const std::string& input = "") {
    return emtest::DoveadmOk(*g_dovecot, arguments, input);
}

void Seed(const std::string& user, int from, int to) {
    // Saved one by one in rising order, so in a fresh mailbox message n gets UID n, which the
    // tests below rely on.
    for (int n = from; n <= to; n++)
        Admin("save -u " + user + " -m INBOX", Message(user, n));
}

uint32_t UidValidity(const std::string& user) {
    return emtest::InboxUidValidity(*g_dovecot, user);
}

class EMStoreSyncDovecot : public StoreTest {
protected:
    static void SetUpTestSuite() {
        StoreTest::SetUpTestSuite();
        std::string error;
        g_dovecot = emtest::StartImapPop3Dovecot({"twice", "many", "reset", "pop"}, &error);
        if (!g_dovecot) FAIL() << error;
    }
    static void TearDownTestSuite() {
        delete g_dovecot;
        g_dovecot = nullptr;
    }
    void SetUp() override {
        // Without a server each test stops here and does not go on to use a null pointer.
        ASSERT_TRUE(g_dovecot);
        StoreTest::SetUp();
        EMProtocol::RenewCancelToken(kEMJobSync);
    }
    // A stored account for the user, over implicit TLS.
    void Account(const std::string& user, bool pop3 = false) {
        EMAccount& a = AddAccount("acc-2001", user + "@mail.test");
        a.username = Z(user);
        a.passwordOrToken = Z("s3cret");
        a.recvHost = Z("127.0.0.1");
        a.recvProto = pop3 ? kEMRecvPop3 : kEMRecvImap;
        a.recvPort = uint16_t(g_dovecot->Port(pop3 ? 3 : 2));
        a.recvSecurity = kEMSecurityTls;
        a.saslMech = kEMSaslLogin;
    }
    struct Result {
        // Stays -1 if the sync never sets it, so that is not taken for a sync that found nothing
        // new.
        int32_t added = -1;
        nlohmann::json page;
    };
    Result Sync() {
        Result r;
        ZString json, error;
        EXPECT_TRUE(EMStore::SyncAccountNow("acc-2001", &r.added, &json, &error)) << Str(error);
        if (!json.IsEmpty()) r.page = nlohmann::json::parse(Str(json));
        return r;
    }
    std::string Transcript(const Result& r) { return r.page.value("transcript", ""); }
    std::vector<std::string> Subjects() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < S().messages.count; i++)
            out.push_back(Str(S().messages.items[i].subject));
        // Sorted as text, which is also the number order while the numbers have one digit.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(EMStoreSyncDovecot, ImapSecondSyncAddsAndFetchesNothing) {
    Seed("twice", 1, 3);
    Account("twice");
    Result first = Sync();
    ASSERT_EQ(first.added, 3) << Transcript(first);
    EXPECT_EQ(first.page["newMailCount"], 3);
    EXPECT_EQ(first.page["protocol"], "IMAP4rev1");
    uint32_t validity = UidValidity("twice");
    for (int32_t i = 0; i < 3; i++) {
        const EMMessage& m = S().messages.items[i];
        EXPECT_EQ(m.imapUidValidity, validity);
        // The UID serves as the message number, since the mailbox was filled from 1.
        EXPECT_EQ(ReadFile(Path("eml/" + Str(m.id) + ".eml")),
                  Message("twice", int(m.imapUid))); // the server's bytes as given
    }
    EXPECT_EQ(Transcript(first).find("s3cret"), std::string::npos);
    Result second = Sync();
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(Transcript(second).find("FETCH"), std::string::npos) << Transcript(second);
    EXPECT_EQ(S().messages.count, 3);
}

TEST_F(EMStoreSyncDovecot, MoreStoredThanOneWindowIsNotFetchedAgain) {
    Seed("many", 1, 40);
    uint32_t validity = UidValidity("many");
    Account("many");
    // 40 inbox messages already held, more than any one list of the newest
    for (uint32_t uid = 1; uid <= 40; uid++) {
        EMMessage& m = AddMessage("msg-h" + std::to_string(uid), "acc-2001");
        m.imapUid = uid;
        // A UID identifies a message only together with its UIDVALIDITY, so the held messages need
        // the server's present value to count as already synced.
        m.imapUidValidity = validity;
        m.remoteFolder = Z("INBOX");
    }
    // These two get UIDs 41 and 42, the only ones the store does not hold.
    Seed("many", 41, 42);
    Result r = Sync();
    EXPECT_EQ(r.added, 2);
    std::string t = Transcript(r);
    EXPECT_NE(t.find("Skipped 40 already-synced UIDs"), std::string::npos) << t;
    // The space after the number keeps longer numbers starting with 40 from matching.
    EXPECT_EQ(t.find("UID FETCH 40 "), std::string::npos) << t;
    EXPECT_NE(t.find("UID FETCH 42 "), std::string::npos) << t;
}

TEST_F(EMStoreSyncDovecot, UidValidityResetBringsNewMailWithReusedUids) {
    Seed("reset", 1, 4);
    Account("reset");
    ASSERT_EQ(Sync().added, 4);
    uint32_t before = UidValidity("reset");
    // The mailbox is rebuilt: two held messages again and two new ones, with
    // UIDs from 1 under a new UIDVALIDITY.
    Admin("expunge -u reset mailbox INBOX all");
    // Dovecot keeps its UID list and indexes in these files. With them gone, numbering starts
    // again from 1.
    std::string maildir = g_dovecot->Path("mail/reset/Maildir/");
    glob_t found{};
    glob((maildir + "dovecot*").c_str(), 0, nullptr, &found);
    for (size_t i = 0; i < found.gl_pathc; i++)
        unlink(found.gl_pathv[i]);
    globfree(&found);
    // Notes 2, 4, 5 and 6 get UIDs 1 to 4, so UID 3 now means Note 5 where it used to mean Note 3.
    for (int n : {2, 4, 5, 6})
        Admin("save -u reset -m INBOX", Message("reset", n));
    // Set explicitly so that the new value is sure to differ from the old one and is known for the
    // check below.
    Admin("mailbox update -u reset --uid-validity " + std::to_string(before + 7) + " INBOX");
    EXPECT_EQ(Admin("-f flow search -u reset mailbox INBOX all"),
              Admin("-f flow search -u reset mailbox INBOX uid 1:4")); // UIDs 1-4 reused

    Result r = Sync();
    // Notes 2 and 4 are recognised although their UIDs changed, and Notes 5 and 6 arrive although
    // UIDs 3 and 4 were seen before. Going by the UID alone would miss both new ones.
    EXPECT_EQ(r.added, 2) << Transcript(r);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Note 1", "Note 2", "Note 3", "Note 4",
                                                    "Note 5", "Note 6"}));
    // Index 5 is the last of the four held and two added messages, so it came in under the new
    // value.
    EXPECT_EQ(S().messages.items[5].imapUidValidity, before + 7);
    EXPECT_EQ(Sync().added, 0);
    EXPECT_EQ(S().messages.count, 6);
}

TEST_F(EMStoreSyncDovecot, Pop3SecondSyncAddsNothing) {
    Seed("pop", 1, 3);
    Account("pop", true);
    Result first = Sync();
    ASSERT_EQ(first.added, 3) << Transcript(first);
    EXPECT_EQ(first.page["protocol"], "POP3");
    for (int32_t i = 0; i < 3; i++) {
        const EMMessage& m = S().messages.items[i];
        // rfind from position 0 tests for a prefix.
        EXPECT_EQ(Str(m.uid).rfind("pop3-uidl-", 0), 0u);
        std::string file = ReadFile(Path("eml/" + Str(m.id) + ".eml"));
        // There is no IMAP UID to go by here, so the number is taken from the subject: Note 2 from
        // its sixth character on gives 2.
        EXPECT_EQ(file, Message("pop", std::stoi(Str(m.subject).substr(5))));
    }
    Result second = Sync();
    EXPECT_EQ(second.added, 0);
    EXPECT_NE(Transcript(second).find("Skipped 3 already-synced UIDLs"), std::string::npos);
    // The second session may list the UIDLs but must not download a message.
    EXPECT_EQ(Transcript(second).find("RETR"), std::string::npos);
}

} // namespace
