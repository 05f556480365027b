// Whole syncs of a stored account across a UIDVALIDITY reset, against a
// scripted IMAP server (imap_reset_server.py) whose inbox changed while it
// was rebuilt. A stored message takes a server UID without a fetch only on
// proof that holds one to one: the same Message-ID and the same size, or
// without a Message-ID the same header block and size, each held once on
// both sides. Everything else is fetched, and a fetched message whose bytes
// are a stored file's gives that record its new UID. A pairing that cannot
// finish changes nothing. The store ends holding every message the server
// held at any sync, each once (SHA-256 of each message file), every record
// with a UID holding the bytes the server serves under it; a reset where
// every message has a Message-ID and an exact size fetches no body. A
// header round the server refuses proves nothing and the sync goes on; a
// record left waiting for its UID has its file read once per reset, and a
// sync cancelled before that books nothing it fetched.
#include "EMJobTestSupport.h"
#include "EMMailDigest.h"
#include "EMStoreFixture.h"
#include "EMStoreSync.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <glob.h>
#include <map>
#include <memory>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace emstoretest;

constexpr char kResetAccount[] = "acc-3101";

class EMStoreSyncResetPairing : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EMProtocol::RenewCancelToken(kEMJobSync);
    }

    // A new store and a new server for the scenario.
    void Start(const std::string& scenario) {
        StoreTest::TearDown();
        StoreTest::SetUp();
        m_server.Stop();
        std::string error;
        ASSERT_TRUE(m_server.Start(
            emtest::PythonServer("imap-reset", "imap_reset_server.py", {"{port}", scenario}),
            &error))
            << error;
        EMAccount& a = AddAccount(kResetAccount, "me@b.test");
        a.username = Z("me");
        a.passwordOrToken = Z("s3cret");
        a.recvHost = Z("127.0.0.1");
        a.recvProto = kEMRecvImap;
        a.recvPort = uint16_t(m_server.Port());
        a.recvSecurity = kEMSecurityPlain;
        a.saslMech = kEMSaslLogin;
    }

    // The server's bytes of a message, by the script's name for it (or
    // as the test saved it).
    std::string Mail(const std::string& name) {
        auto saved = m_saved.find(name);
        if (saved != m_saved.end()) return saved->second;
        return ReadFile(m_server.Path("mail/" + name + ".eml"));
    }

    // The account's stored messages are exactly the named ones, each once
    // by the SHA-256 of its file; uids: the UID each must have (0: none,
    // the server no longer has it), under the UIDVALIDITY validity.
    void ExpectHeld(const std::map<std::string, uint32_t>& uids, uint32_t validity) {
        std::map<std::string, std::string> bySha; // SHA-256 -> name
        for (const auto& [name, uid] : uids)
            bySha[Sha256Hex(Mail(name))] = name;
        std::map<std::string, int> seen;
        for (int32_t i = 0; i < S().messages.count; i++) {
            const EMMessage& m = S().messages.items[i];
            if (Str(m.accountId) != kResetAccount) continue;
            std::string sha = Sha256Hex(ReadFile(Path("eml/" + Str(m.id) + ".eml")));
            SCOPED_TRACE("uid " + std::to_string(m.imapUid) + " " + Str(m.subject));
            ASSERT_EQ(bySha.count(sha), 1u) << "a message the server never held";
            const std::string& name = bySha[sha];
            EXPECT_EQ(++seen[name], 1) << name << " stored twice";
            EXPECT_EQ(m.imapUid, uids.at(name)) << name;
            if (m.imapUid) {
                EXPECT_EQ(m.imapUidValidity, validity) << name;
            }
            EXPECT_EQ(EMStore::HasLostServerUid(m), uids.at(name) == 0) << name;
        }
        for (const auto& [name, uid] : uids)
            EXPECT_EQ(seen[name], 1) << name << " missing from the store";
    }

    // A sync of the account that ends ok and adds `added` messages; after
    // a reset its transcript says "<found> stored messages found again"
    // (found "N of M"; empty: not looked at).
    SyncNowResult SyncOk(int32_t added, const std::string& found = "") {
        SyncNowResult r = SyncNow(kResetAccount);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.added, added) << r.transcript;
        if (!found.empty()) {
            EXPECT_NE(r.transcript.find(found + " stored messages found again"), std::string::npos)
                << r.transcript;
        }
        return r;
    }

    // The command lines the server got since its second SELECT (the sync
    // after the reset and any later one).
    std::string CommandsAfterReset() const {
        std::string log = m_server.Log();
        size_t first = log.find(" SELECT ");
        size_t second = first == std::string::npos ? first : log.find(" SELECT ", first + 1);
        return second == std::string::npos ? "" : log.substr(second);
    }

    ztest::TestServer m_server;
    std::map<std::string, std::string> m_saved; // name -> bytes saved on dovecot
};

// A notice without a Message-ID, padded to size bytes.
std::string Notice(const std::string& date, const std::string& text, size_t size) {
    std::string head = "From: MAILER-DAEMON@b.test\r\nTo: me@b.test\r\nSubject: Mail notice\r\n"
                       "Date: " +
                       date + "\r\n\r\n";
    return head + text + std::string(size - head.size() - text.size() - 2, '.') + "\r\n";
}

// A notice without a Message-ID left the server and another one arrived
// (of a near size, or of the same size to the byte); a third notice stayed.
// The one that stayed is paired by its header block without its body; the
// new one is fetched, whatever its size.
TEST_F(EMStoreSyncResetPairing, MessageWithoutMessageIdIsNeverPairedBySize) {
    struct Case {
        const char* scenario;
        const char* arrived;
    } cases[] = {{"notice", "notice2"}, {"notice-same", "notice4"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scenario);
        Start(k.scenario);
        SyncOk(2);
        ExpectHeld({{"notice1", 11}, {"notice3", 12}}, 77);

        SyncOk(1, "1 of 2");
        ExpectHeld({{"notice1", 0}, {"notice3", 101}, {k.arrived, 102}}, 78);
        std::string commands = CommandsAfterReset();
        EXPECT_NE(commands.find("UID FETCH 101,102 (UID BODY.PEEK[HEADER])"), std::string::npos)
            << commands;
        EXPECT_EQ(commands.find("UID FETCH 101 (UID FLAGS BODY.PEEK[])"), std::string::npos)
            << commands;

        SyncOk(0);
        ExpectHeld({{"notice1", 0}, {"notice3", 101}, {k.arrived, 102}}, 78);
    }
}

// A message of the same Message-ID and another size is another message:
// the stored direct copy left the server for the list's copy (another
// subject, body and footer, five times the size), or an invoice was
// replaced by a corrected one 13 bytes longer. It is fetched and stored,
// the stored one keeps no UID (so no action of the user reaches a message
// they never saw), while a message of its Message-ID and size is found
// again without its body.
TEST_F(EMStoreSyncResetPairing, MessageIdOfAnotherSizeIsAnotherMessage) {
    struct Case {
        const char* scenario;
        const char* stored;
        const char* arrived;
    } cases[] = {{"list-copy", "direct", "list"}, {"corrected", "invoice", "corrected"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scenario);
        Start(k.scenario);
        SyncOk(2);
        ExpectHeld({{k.stored, 11}, {"keep", 12}}, 77);

        SyncOk(1, "1 of 2");
        ExpectHeld({{k.stored, 0}, {k.arrived, 101}, {"keep", 102}}, 78);
        std::string commands = CommandsAfterReset();
        EXPECT_NE(commands.find("UID FETCH 101 (UID FLAGS BODY.PEEK[])"), std::string::npos)
            << commands;
        EXPECT_EQ(commands.find("UID FETCH 102 (UID FLAGS BODY.PEEK[])"), std::string::npos)
            << commands;

        SyncOk(0);
    }
}

// The cost: when every message has a Message-ID and the server's sizes are
// exact, a reset asks for envelopes only, no body and no header block.
TEST_F(EMStoreSyncResetPairing, ResetWithMessageIdsFetchesNoBody) {
    Start("ids");
    SyncOk(2);
    ExpectHeld({{"keep", 11}, {"other", 12}}, 77);

    SyncOk(0, "2 of 2");
    ExpectHeld({{"other", 101}, {"keep", 102}}, 78);
    std::string commands = CommandsAfterReset();
    EXPECT_NE(
        commands.find("UID FETCH 1:* (UID RFC822.SIZE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])"),
        std::string::npos)
        << commands;
    EXPECT_EQ(commands.find("BODY.PEEK[]"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("BODY.PEEK[HEADER]"), std::string::npos) << commands;
}

// Look-alikes: two stored alerts without a Message-ID share one header
// block (no Received line), their bodies differ. The first left the
// server, a third arrived. A header block the store holds twice proves
// nothing: both server messages are fetched, the second alert's bytes give
// its record the new UID, the third is new; the first keeps no UID.
TEST_F(EMStoreSyncResetPairing, LookAlikesAreKnownByTheirBytesOnly) {
    Start("look-alikes");
    SyncOk(2);
    ExpectHeld({{"alert1", 11}, {"alert2", 12}}, 77);

    SyncOk(1, "0 of 2");
    ExpectHeld({{"alert1", 0}, {"alert2", 101}, {"alert3", 102}}, 78);
    std::string commands = CommandsAfterReset();
    EXPECT_EQ(commands.find("BODY.PEEK[HEADER]"), std::string::npos) << commands;

    SyncNowResult third = SyncOk(0);
    EXPECT_EQ(third.transcript.find("BODY.PEEK[]"), std::string::npos) << third.transcript;
    ExpectHeld({{"alert1", 0}, {"alert2", 101}, {"alert3", 102}}, 78);
}

// Only the UIDVALIDITY changed, and the connection closed at the header
// round of the pairing. The sync fails naming that command, and nothing
// changed: the records keep their UIDs, nothing was fetched. The next sync
// takes the reset up again and finds both without a body.
TEST_F(EMStoreSyncResetPairing, HeaderRoundCutChangesNothing) {
    Start("head-cut");
    SyncOk(2);
    ExpectHeld({{"notice1", 11}, {"keep", 12}}, 77);

    SyncNowResult second = SyncNow(kResetAccount);
    EXPECT_FALSE(second.ok);
    EXPECT_NE(second.error.find("UID FETCH (UID BODY.PEEK[HEADER])"), std::string::npos)
        << second.error;
    EXPECT_EQ(second.error.find("SEARCH"), std::string::npos) << second.error;
    EXPECT_EQ(CommandsAfterReset().find("BODY.PEEK[]"), std::string::npos);
    ExpectHeld({{"notice1", 11}, {"keep", 12}}, 77);

    SyncNowResult third = SyncOk(0, "2 of 2");
    EXPECT_EQ(third.transcript.find("BODY.PEEK[]"), std::string::npos) << third.transcript;
    ExpectHeld({{"notice1", 101}, {"keep", 102}}, 78);
}

// The server refuses the header round after the reset, sync after sync,
// while new mail arrives. A refusal proves nothing, and the sync goes on:
// the message with a Message-ID is found again without its body, the
// notice without one is fetched and takes its new UID by its bytes, and
// the new message is stored in this very sync. The next sync fetches
// nothing.
TEST_F(EMStoreSyncResetPairing, HeaderRoundRefusedStillBringsNewMail) {
    Start("head-refused");
    SyncOk(2);
    ExpectHeld({{"notice1", 11}, {"keep", 12}}, 77);

    SyncNowResult second = SyncOk(1, "1 of 2");
    ExpectHeld({{"notice1", 101}, {"keep", 102}, {"flight", 103}}, 78);
    EXPECT_NE(second.transcript.find("No header block proves a pair"), std::string::npos)
        << second.transcript;
    std::string commands = CommandsAfterReset();
    for (const char* fetched :
         {"UID FETCH 101 (UID BODY.PEEK[HEADER])", "UID FETCH 101 (UID FLAGS BODY.PEEK[])",
          "UID FETCH 103 (UID FLAGS BODY.PEEK[])"})
        EXPECT_NE(commands.find(fetched), std::string::npos) << fetched << "\n" << commands;
    EXPECT_EQ(commands.find("UID FETCH 102 (UID FLAGS BODY.PEEK[])"), std::string::npos)
        << commands;

    SyncNowResult third = SyncOk(0);
    EXPECT_EQ(third.transcript.find("BODY.PEEK[]"), std::string::npos) << third.transcript;
    ExpectHeld({{"notice1", 101}, {"keep", 102}, {"flight", 103}}, 78);
}

// As above, and the server cannot serve one of the notices either: the
// rest arrive, the sync fails naming that message, which stays stored once
// and waits for its UID with its file's size and digest, read in that
// sync. The store is opened again (its index as this build wrote it, or
// with the waiting record as the previous build left it, without them);
// the next sync, served the notice, gives it its UID by its bytes, reading
// its file only where the store did not hold them.
TEST_F(EMStoreSyncResetPairing, UnservableMessageIsNamedAndTheRestArrive) {
    for (bool previousBuild : {false, true}) {
        SCOPED_TRACE(previousBuild ? "waiting as the previous build left it" : "digest kept");
        Start("head-unservable");
        SyncOk(3);
        ExpectHeld({{"notice1", 11}, {"notice3", 12}, {"keep", 13}}, 77);

        SyncNowResult second = SyncNow(kResetAccount);
        EXPECT_FALSE(second.ok);
        EXPECT_NE(second.error.find("UID 102: NO [UNAVAILABLE] message cannot be read now"),
                  std::string::npos)
            << second.error;
        ExpectHeld({{"notice1", 101}, {"notice3", 0}, {"keep", 103}, {"flight", 104}}, 78);

        EMMessage* waiting = nullptr;
        for (int32_t i = 0; i < S().messages.count; i++)
            if (EMStore::HasLostServerUid(S().messages.items[i])) waiting = &S().messages.items[i];
        ASSERT_NE(waiting, nullptr);
        uint64_t size = 0;
        EMMailDigest digest{};
        ASSERT_TRUE(EMStore::WaitingFileDigest(*waiting, &size, &digest)) << Str(waiting->uid);
        std::string notice3 = Mail("notice3");
        EXPECT_EQ(size, notice3.size());
        EMMailDigest expected =
            EMProtocol::WholeDigest(ZBytes::FromData(notice3.data(), uint32_t(notice3.size())));
        EXPECT_TRUE(EMProtocol::SameDigest(digest, expected));
        if (previousBuild) waiting->uid = Z("imap-lost-12");
        ASSERT_TRUE(EMStore::Save());
        Restart();
        for (int32_t i = 0; i < S().accounts.count; i++)
            S().accounts.items[i].passwordOrToken = Z("s3cret");

        SyncNowResult third = SyncOk(0);
        EXPECT_NE(third.transcript.find("UID FETCH 102 (UID FLAGS BODY.PEEK[])"), std::string::npos)
            << third.transcript;
        bool readAgain =
            third.transcript.find("1 messages waiting for a UID read once") != std::string::npos;
        EXPECT_EQ(readAgain, previousBuild) << third.transcript;
        ExpectHeld({{"notice1", 101}, {"notice3", 102}, {"keep", 103}, {"flight", 104}}, 78);
    }
}

// The message files opened in a folder while it is watched.
class FileOpens {
public:
    explicit FileOpens(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK)) {
        EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_OPEN), 0) << folder;
    }
    ~FileOpens() { close(m_fd); }
    int Count() {
        int count = 0;
        alignas(inotify_event) char events[16384];
        for (ssize_t n; (n = read(m_fd, events, sizeof events)) > 0;) {
            for (char* p = events; p < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                count += e->len > 0 && std::string(e->name).find(".eml") != std::string::npos;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return count;
    }

private:
    int m_fd;
};

// A reset on a server whose sizes are estimates proves nothing: twenty
// stored messages of one size wait for their UID, and each sync of ten
// gives ten of them theirs by their bytes (the server lists them in
// another order now). Each waiting message's file is read once for the
// reset, and no more: an ingest reads only the file of a record its digest
// found, to be sure of it, also in a store opened again.
TEST_F(EMStoreSyncResetPairing, WaitingFilesAreReadOncePerReset) {
    Start("estimates");
    SyncOk(10);
    SyncOk(10);
    std::map<std::string, uint32_t> before, after;
    for (uint32_t n = 1; n <= 20; n++) {
        char name[8];
        snprintf(name, sizeof name, "note%02u", unsigned(n));
        before[name] = 10 + n;
        after[name] = n <= 10 ? 121 - n : 0; // the newest ten UIDs
    }
    ExpectHeld(before, 77);

    FileOpens opens(Path("eml"));
    SyncOk(0, "0 of 20");
    // Each record's file once for the reset, and those of the ten found.
    int opened = opens.Count();
    EXPECT_GE(opened, 10);
    EXPECT_LE(opened, 20 + 10);
    ExpectHeld(after, 78);

    Restart();
    for (int32_t i = 0; i < S().accounts.count; i++)
        S().accounts.items[i].passwordOrToken = Z("s3cret");
    FileOpens reopened(Path("eml"));
    SyncOk(0);
    EXPECT_EQ(reopened.Count(), 10) << "only the files of the ten found";
    for (auto& [name, uid] : after)
        uid = 131 - before[name];
    ExpectHeld(after, 78);
    SyncNowResult last = SyncOk(0);
    EXPECT_EQ(last.transcript.find("BODY.PEEK[]"), std::string::npos) << last.transcript;
}

// The sync after a reset on a server whose sizes are estimates is
// cancelled once one message arrived: none of the twenty stored ones had
// its file read yet, so that message cannot be told from theirs. It is not
// booked (nothing is stored twice); every record waits, and the next sync
// gives ten of them their UID by their bytes.
TEST_F(EMStoreSyncResetPairing, CancelledSyncStoresNothingTwice) {
    Start("estimates-stall");
    SyncOk(10);
    SyncOk(10);
    std::map<std::string, uint32_t> waiting, after;
    for (uint32_t n = 1; n <= 20; n++) {
        char name[8];
        snprintf(name, sizeof name, "note%02u", unsigned(n));
        waiting[name] = 0;
        after[name] = n <= 10 ? 121 - n : 0; // the newest ten UIDs
    }

    const std::string stalled = m_server.Path("stalled");
    std::thread canceller([stalled] {
        for (int i = 0; i < 400 && !std::filesystem::exists(stalled); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EMProtocol::CancelJobs(kEMJobSync);
    });
    SyncNowResult cancelled = SyncNow(kResetAccount);
    canceller.join();
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(std::filesystem::exists(stalled)) << "cancelled before the second body fetch";
    EXPECT_NE(CommandsAfterReset().find("UID FETCH 120 (UID FLAGS BODY.PEEK[])"),
              std::string::npos);
    ExpectHeld(waiting, 78);

    EMProtocol::RenewCancelToken(kEMJobSync);
    SyncOk(0);
    ExpectHeld(after, 78);
}

// The same on dovecot, which rebuilt the inbox (expunged, its index files
// gone, a new UIDVALIDITY) while a notice without a Message-ID left and
// another of a near size arrived, and the direct copy left for the list's
// copy: the notice that stayed is found again by its header block, the
// message of an exact size by its Message-ID, without their bodies; the
// two new ones arrive.
TEST_F(EMStoreSyncResetPairing, DovecotRebuiltInbox) {
    std::string error;
    std::unique_ptr<ztest::TestServer> dovecot(emtest::StartImapPop3Dovecot({"rebuilt"}, &error));
    ASSERT_TRUE(dovecot) << error;
    auto admin = [&](const std::string& arguments, const std::string& input = "") {
        return emtest::DoveadmOk(*dovecot, arguments, input);
    };
    std::string direct = "From: Ann <ann@b.test>\r\nTo: me@b.test\r\nSubject: hello\r\nDate: Mon, "
                         "15 Dec 2025 09:00:00 +0000\r\nMessage-ID: <same@b.test>\r\n\r\nhello\r\n";
    std::string list =
        "From: Ann <ann@b.test>\r\nTo: list@lists.b.test\r\nSubject: [list] hello\r\n"
        "Date: Mon, 15 Dec 2025 09:00:00 +0000\r\nMessage-ID: <same@b.test>\r\n"
        "List-Id: <list.lists.b.test>\r\n\r\nhello, everyone\r\n-- \r\n" +
        std::string(400, 'x') + "\r\n";
    m_saved = {
        {"notice1", Notice("Mon, 15 Dec 2025 08:00:00 +0000", "Delayed: a@c.test", 161)},
        {"notice2", Notice("Mon, 15 Dec 2025 08:30:00 +0000", "Bounced: x@d.test", 165)},
        {"notice3", Notice("Sun, 14 Dec 2025 07:00:00 +0000", "Quota at 90%", 170)},
        {"direct", direct},
        {"list", list},
        {"keep", "From: Ann <ann@b.test>\r\nTo: me@b.test\r\nSubject: kept\r\nMessage-ID: "
                 "<keep@b.test>\r\n\r\nstill here\r\n"},
    };
    for (const char* name : {"notice1", "notice3", "direct", "keep"})
        admin("save -u rebuilt -m INBOX", m_saved[name]);
    EMAccount& a = AddAccount(kResetAccount, "rebuilt@mail.test");
    a.username = Z("rebuilt");
    a.passwordOrToken = Z("s3cret");
    a.recvHost = Z("127.0.0.1");
    a.recvProto = kEMRecvImap;
    a.recvPort = uint16_t(dovecot->Port(0));
    a.recvSecurity = kEMSecurityPlain;
    a.saslMech = kEMSaslLogin;
    SyncOk(4);
    uint32_t before = emtest::InboxUidValidity(*dovecot, "rebuilt");
    ExpectHeld({{"notice1", 1}, {"notice3", 2}, {"direct", 3}, {"keep", 4}}, before);

    admin("expunge -u rebuilt mailbox INBOX all");
    glob_t found{};
    glob(dovecot->Path("mail/rebuilt/Maildir/dovecot*").c_str(), 0, nullptr, &found);
    for (size_t i = 0; i < found.gl_pathc; i++)
        unlink(found.gl_pathv[i]);
    globfree(&found);
    for (const char* name : {"notice3", "notice2", "list", "keep"})
        admin("save -u rebuilt -m INBOX", m_saved[name]);
    admin("mailbox update -u rebuilt --uid-validity " + std::to_string(before + 9) + " INBOX");

    SyncNowResult second = SyncOk(2, "2 of 4");
    EXPECT_NE(second.transcript.find("BODY.PEEK[HEADER])"), std::string::npos);
    EXPECT_EQ(second.transcript.find("UID FETCH 1 (UID FLAGS"), std::string::npos);
    EXPECT_EQ(second.transcript.find("UID FETCH 4 (UID FLAGS"), std::string::npos);
    ExpectHeld(
        {{"notice1", 0}, {"direct", 0}, {"notice3", 1}, {"notice2", 2}, {"list", 3}, {"keep", 4}},
        before + 9);
}

} // namespace
