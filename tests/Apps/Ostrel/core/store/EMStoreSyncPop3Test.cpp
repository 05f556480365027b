// Whole syncs of a stored POP3 account against a scripted server whose
// maildrop is a folder, where the store must end up holding exactly the
// server's messages (count, SHA-256 of each message file), none twice:
// messages sharing a Message-ID, and a server without UIDL (with and
// without TOP) where another client deletes the oldest message between
// syncs; look-alikes without UIDL (one header block, other bodies) across
// deletions and arrivals; and records stored under the older POP3 keys
// that are found again, each only by the mail its file holds.
#include "EMJobTestSupport.h"
#include "EMStoreFixture.h"
#include "EMStoreSync.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

using namespace emstoretest;

class EMStoreSyncPop3 : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EMProtocol::RenewCancelToken(kEMJobSync);
    }

    void Start(const std::vector<std::string>& flags) {
        std::vector<std::string> args = {"{port}", "{dir}"};
        args.insert(args.end(), flags.begin(), flags.end());
        std::string error;
        ASSERT_TRUE(
            m_server.Start(emtest::PythonServer("pop3-box", "pop3_box_server.py", args), &error))
            << error;
        EMAccount& a = AddAccount("acc-3001", "me@mail.test");
        a.username = Z("me");
        a.passwordOrToken = Z("s3cret");
        a.recvHost = Z("127.0.0.1");
        a.recvProto = kEMRecvPop3;
        a.recvPort = uint16_t(m_server.Port());
        a.recvSecurity = kEMSecurityPlain;
    }

    // A new store and server, for each case of a table.
    // A server without UIDL; "no-top" refuses TOP as well.
    void FreshWithoutUidl(const std::string& flag) {
        Fresh(flag == "no-top" ? std::vector<std::string>{"no-uidl", "no-top"}
                               : std::vector<std::string>{"no-uidl"});
    }

    void Fresh(const std::vector<std::string>& flags) {
        StoreTest::TearDown();
        StoreTest::SetUp();
        m_server.Stop();
        m_bytes.clear();
        m_logSeen = 0;
        Start(flags);
    }

    // Message n in the maildrop (files sort by number); messageId may be
    // empty.
    void Put(int n, const std::string& messageId) {
        std::string eml = "From: Sender <s@mail.test>\r\nTo: me@mail.test\r\nSubject: Note " +
                          std::to_string(n) + "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\n";
        if (!messageId.empty()) eml += "Message-ID: " + messageId + "\r\n";
        eml += "\r\nBody of " + std::to_string(n) + "\r\n";
        WriteFile(BoxFile(n), eml);
    }
    std::string BoxFile(int n) const {
        char name[16];
        snprintf(name, sizeof name, "m%03d", n);
        return m_server.Path(std::string("box/") + name);
    }

    using Pop3Synced = SyncNowResult;
    Pop3Synced Sync() { return SyncNow("acc-3001"); }

    // SHA-256 of each stored message file -> how many times stored.
    std::map<std::string, int> Stored() {
        std::map<std::string, int> out;
        for (int32_t i = 0; i < S().messages.count; i++)
            out[Sha256Hex(ReadFile(Path("eml/" + Str(S().messages.items[i].id) + ".eml")))]++;
        return out;
    }
    // Every stored message is one the server holds (or held: removed
    // ones stay stored), each once; whole: all the server's are stored.
    void ExpectMirror(const std::vector<int>& onServer, const std::vector<int>& removed,
                      bool whole) {
        std::map<std::string, int> server;
        for (int n : onServer)
            server[Sha256Hex(m_bytes.at(n))] = n;
        std::map<std::string, int> gone;
        for (int n : removed)
            gone[Sha256Hex(m_bytes.at(n))] = n;
        int held = 0;
        for (const auto& [sha, times] : Stored()) {
            EXPECT_EQ(times, 1) << "stored twice: message " << server[sha];
            EXPECT_TRUE(server.count(sha) || gone.count(sha)) << "not a server message";
            held += int(server.count(sha));
        }
        if (whole) {
            EXPECT_EQ(size_t(held), server.size());
        }
    }
    void Keep(int n) { m_bytes[n] = ReadFile(BoxFile(n)); }
    // Message n as given, kept.
    void PutRaw(int n, const std::string& eml) {
        WriteFile(BoxFile(n), eml);
        Keep(n);
    }
    // A stored record under a POP3 key whose file holds message n.
    void StoreAs(const std::string& id, int n, const std::string& key) {
        EMMessage& m = AddMessage(id, "acc-3001", "INBOX");
        m.uid = Z(key);
        WriteFile(Path("eml/" + id + ".eml"), m_bytes.at(n));
    }
    // How many of the server's logged commands since the last call begin
    // with each verb.
    std::map<std::string, int> Commands() {
        std::string log = ReadFile(m_server.Path("commands.log"));
        std::istringstream lines(log.substr(m_logSeen));
        m_logSeen = log.size();
        std::map<std::string, int> out;
        for (std::string line; std::getline(lines, line);)
            out[line.substr(0, line.find(' '))]++;
        return out;
    }

    ztest::TestServer m_server;
    std::map<int, std::string> m_bytes;
    size_t m_logSeen = 0;
};

// An alert a script sends: no Message-ID, the same header block for every
// alert of one second, its own body.
std::string LookAlikeAlert(const std::string& body) {
    return "From: monitor@mail.test\r\nTo: me@mail.test\r\nSubject: Disk alert\r\n"
           "Date: Mon, 15 Dec 2025 10:00:00 +0000\r\n\r\n" +
           body + "\r\n";
}

// The header-digest key a message got from a server without UIDL.
std::string StoredHeadKey(const std::string& eml) {
    return "pop3-head-" + Sha256Hex(eml.substr(0, eml.find("\r\n\r\n") + 4)).substr(0, 32);
}

// Seven messages sharing one Message-ID and five others: every one is
// stored once, with UIDL and without, in syncs of ten.
TEST_F(EMStoreSyncPop3, SharedMessageIdsAllArriveOnce) {
    for (const char* flag : {"", "no-uidl"}) {
        SCOPED_TRACE(flag);
        Fresh(flag[0] ? std::vector<std::string>{flag} : std::vector<std::string>{});
        std::vector<int> all;
        for (int n = 1; n <= 12; n++) {
            Put(n, n <= 7 ? "<same@list.test>" : "<m" + std::to_string(n) + "@mail.test>");
            Keep(n);
            all.push_back(n);
        }
        Pop3Synced first = Sync();
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.added, 10) << first.transcript;
        ExpectMirror(all, {}, false);
        Pop3Synced second = Sync();
        EXPECT_EQ(second.added, 2) << second.transcript;
        ExpectMirror(all, {}, true);
        Pop3Synced third = Sync();
        EXPECT_EQ(third.added, 0);
        EXPECT_EQ(third.transcript.find("RETR"), std::string::npos) << third.transcript;
        ExpectMirror(all, {}, true);
    }
}

// Without UIDL (and without TOP too), fourteen messages, two of them
// without a Message-ID and two sharing one: the first sync stores the
// newest ten; another client deletes message 1; the second sync stores
// the three older ones the first left behind, nothing twice, and a third
// fetches nothing. Each costs what the server's log shows: one TOP and one
// RETR per new message, and a TOP (without TOP a RETR) per held one walked.
TEST_F(EMStoreSyncPop3, WithoutUidlADeletionElsewhereShiftsNothing) {
    for (const char* flag : {"no-uidl", "no-top"}) {
        SCOPED_TRACE(flag);
        FreshWithoutUidl(flag);
        for (int n = 1; n <= 14; n++) {
            std::string id = n == 6 || n == 9   ? ""
                             : n == 7 || n == 8 ? "<twin@mail.test>"
                                                : "<p" + std::to_string(n) + "@mail.test>";
            Put(n, id);
            Keep(n);
        }
        Pop3Synced first = Sync();
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.added, 10) << first.transcript;
        ExpectMirror({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, false);
        // Unique header blocks: one TOP (with TOP) and one RETR per new
        // message, nothing more.
        bool noTop = std::string(flag) == "no-top";
        std::map<std::string, int> cost = Commands();
        EXPECT_EQ(cost["TOP"], noTop ? 1 : 10);
        EXPECT_EQ(cost["RETR"], 10);

        ASSERT_EQ(unlink(BoxFile(1).c_str()), 0);
        std::vector<int> left = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        Pop3Synced second = Sync();
        ASSERT_TRUE(second.ok) << second.error;
        EXPECT_EQ(second.added, 3) << second.transcript;
        ExpectMirror(left, {1}, true);
        cost = Commands();
        EXPECT_EQ(cost["TOP"], noTop ? 1 : 13);
        EXPECT_EQ(cost["RETR"], noTop ? 13 : 3);
        Pop3Synced third = Sync();
        EXPECT_EQ(third.added, 0) << third.transcript;
        ExpectMirror(left, {1}, true);
        cost = Commands();
        EXPECT_EQ(cost["TOP"], noTop ? 1 : 13);
        EXPECT_EQ(cost["RETR"], noTop ? 13 : 0);
    }
}

// Alerts of one second share a header block: each keeps a key of its own
// (by its whole bytes), so that when another client deletes one and a new
// look-alike arrives, the new one is stored; held ones are never stored
// twice, and with one look-alike left it is still held.
TEST_F(EMStoreSyncPop3, LookAlikesKeepTheirOwnKeys) {
    for (const char* flag : {"no-uidl", "no-top"}) {
        SCOPED_TRACE(flag);
        FreshWithoutUidl(flag);
        PutRaw(1, LookAlikeAlert("disk 91% full"));
        PutRaw(2, LookAlikeAlert("disk 97% full"));
        Pop3Synced first = Sync();
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.added, 2) << first.transcript;
        ExpectMirror({1, 2}, {}, true);

        ASSERT_EQ(unlink(BoxFile(1).c_str()), 0);
        PutRaw(3, LookAlikeAlert("disk 99% full"));
        Pop3Synced second = Sync();
        ASSERT_TRUE(second.ok) << second.error;
        EXPECT_EQ(second.added, 1) << second.transcript;
        ExpectMirror({2, 3}, {1}, true);

        ASSERT_EQ(unlink(BoxFile(2).c_str()), 0);
        Pop3Synced third = Sync();
        EXPECT_EQ(third.added, 0) << third.transcript;
        ExpectMirror({3}, {1, 2}, true);
        EXPECT_EQ(S().messages.count, 3);
    }
}

// Look-alikes stored by an earlier version under numbered keys (newest
// first on the server: the newer alert the bare key, the older one "-2"):
// whatever the server then holds, nothing stored is stored again, a new
// look-alike arrives, and a later sync fetches nothing new.
TEST_F(EMStoreSyncPop3, NumberedKeysOfLookAlikesStayHeld) {
    struct Case {
        const char* name;
        std::vector<int> onServer;
    };
    const Case cases[] = {{"both still there", {1, 2}},
                          {"older gone, a new one", {2, 3}},
                          {"both and a new one", {1, 2, 3}},
                          {"only the older", {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh({"no-uidl"});
        for (int n = 1; n <= 3; n++)
            PutRaw(n, LookAlikeAlert("disk at " + std::to_string(90 + n) + "%"));
        std::string key = StoredHeadKey(m_bytes.at(1));
        ASSERT_EQ(key, StoredHeadKey(m_bytes.at(2)));
        StoreAs("msg-alert-new", 2, key);
        StoreAs("msg-alert-old", 1, key + "-2");
        std::vector<int> gone;
        for (int n = 1; n <= 3; n++)
            if (std::find(c.onServer.begin(), c.onServer.end(), n) == c.onServer.end()) {
                ASSERT_EQ(unlink(BoxFile(n).c_str()), 0);
                if (n < 3) gone.push_back(n);
            }
        bool arrives = c.onServer.back() == 3;
        Pop3Synced first = Sync();
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.added, arrives ? 1 : 0) << first.transcript;
        ExpectMirror(c.onServer, gone, true);
        Pop3Synced second = Sync();
        EXPECT_EQ(second.added, 0) << second.transcript;
        ExpectMirror(c.onServer, gone, true);
        EXPECT_EQ(S().messages.count, arrives ? 3 : 2);
    }
}

// A record under the older Message-ID key holds the list copy; the server
// holds the list copy and a newer direct copy of the same Message-ID: the
// record takes the list copy's key (its file proves it), the direct copy
// is stored, and nothing twice.
TEST_F(EMStoreSyncPop3, OlderKeyPairsOnlyWithTheMailItsFileHolds) {
    for (const char* flag : {"no-uidl", "no-top"}) {
        SCOPED_TRACE(flag);
        FreshWithoutUidl(flag);
        PutRaw(1, "From: a@b.test\r\nTo: list@lists.test\r\nSubject: [list] hello\r\n"
                  "Date: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <same@b.test>\r\n"
                  "List-Id: <list.lists.test>\r\n\r\nhello to the list\r\n-- \r\n"
                  "unsubscribe: list-leave@lists.test\r\n");
        PutRaw(2, "From: a@b.test\r\nTo: me@mail.test\r\nSubject: hello\r\n"
                  "Date: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <same@b.test>\r\n"
                  "\r\nhello\r\n");
        StoreAs("msg-list-copy", 1, "pop3-<same@b.test>");
        S().messages.items[0].messageId = Z("<same@b.test>");
        Pop3Synced first = Sync();
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.added, 1) << first.transcript;
        ExpectMirror({1, 2}, {}, true);
        EXPECT_EQ(Str(S().messages.items[0].uid), StoredHeadKey(m_bytes.at(1)));
        Pop3Synced second = Sync();
        EXPECT_EQ(second.added, 0) << second.transcript;
        ExpectMirror({1, 2}, {}, true);
    }
}

// Records an older version stored from a server without UIDL ("pop3-" and
// the Message-ID, "pop3-seq-" without one) are the same mail as the
// fetched: they take its new key, none is stored twice, and later syncs
// skip them.
TEST_F(EMStoreSyncPop3, OlderKeysAreFoundAgain) {
    Start({"no-uidl"});
    for (int n = 1; n <= 12; n++) {
        Put(n, n == 11 ? "" : "<o" + std::to_string(n) + "@mail.test>");
        Keep(n);
    }
    for (int n = 8; n <= 12; n++) {
        std::string id = "msg-old" + std::to_string(n);
        EMMessage& m = AddMessage(id, "acc-3001", "INBOX");
        m.subject = Z("Note " + std::to_string(n));
        m.fromAddr = Z("s@mail.test");
        m.dateSec = 1765792800; // the Date of every message
        if (n == 11) {
            m.uid = Z("pop3-seq-11-1765792800");
        } else {
            m.messageId = Z("<o" + std::to_string(n) + "@mail.test>");
            m.uid = Z("pop3-" + Str(m.messageId));
        }
        WriteFile(Path("eml/" + id + ".eml"), m_bytes.at(n));
    }
    std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Pop3Synced first = Sync(); // the newest ten: five held already
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.added, 5) << first.transcript;
    ExpectMirror(all, {}, false);
    for (int32_t i = 0; i < S().messages.count; i++)
        EXPECT_EQ(Str(S().messages.items[i].uid).rfind("pop3-head-", 0), 0u)
            << Str(S().messages.items[i].uid);
    Pop3Synced second = Sync();
    EXPECT_EQ(second.added, 2) << second.transcript;
    ExpectMirror(all, {}, true);
    Pop3Synced third = Sync();
    EXPECT_EQ(third.added, 0);
    EXPECT_EQ(third.transcript.find("RETR"), std::string::npos) << third.transcript;
}

} // namespace
