// Whole syncs of a stored account against dovecot where the store must end
// up holding exactly the server's inbox (count, SHA-256 of each message
// file, flags) and no sync downloads what it already stored: many messages
// sharing one Message-ID, one's own sent mail echoed into the inbox, a
// FETCH cut or stalled by a proxy, and a UIDVALIDITY reset.
#include "EMJobFrame.h"
#include "EMJobTestSupport.h"
#include "EMJobTimeouts.h"
#include "EMRemoteAction.h"
#include "EMStoreFixture.h"
#include "EMStoreSync.h"
#include "ZSha256.h"
#include "ZTestDovecot.h"

#include <algorithm>
#include <glob.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;

ztest::TestServer* g_mirrorDovecot = nullptr;

std::string MirrorSha(const std::string& bytes) {
    return Sha256Hex(bytes);
}

std::string MirrorAdmin(const std::string& arguments, const std::string& input = "") {
    return emtest::DoveadmOk(*g_mirrorDovecot, arguments, input);
}

class EMStoreSyncMirror : public StoreTest {
protected:
    static void SetUpTestSuite() {
        StoreTest::SetUpTestSuite();
        std::string error;
        g_mirrorDovecot = emtest::StartImapPop3Dovecot(
            {"shared", "echo", "cut", "stall", "renumber", "lost", "unreadable", "short"}, &error);
        if (!g_mirrorDovecot) FAIL() << error;
    }
    static void TearDownTestSuite() {
        delete g_mirrorDovecot;
        g_mirrorDovecot = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_mirrorDovecot);
        StoreTest::SetUp();
        EMProtocol::RenewCancelToken(kEMJobSync);
    }
    void TearDown() override {
        EMProtocol::SetJobTimeoutsForTest(nullptr);
        StoreTest::TearDown();
    }

    // A stored account for the user: implicit TLS, or plain IMAP to port.
    void Account(const std::string& user, int plainPort = 0) {
        m_user = user;
        EMAccount& a = AddAccount("acc-2001", user + "@mail.test");
        a.username = Z(user);
        a.passwordOrToken = Z("s3cret");
        a.recvHost = Z("127.0.0.1");
        a.recvProto = kEMRecvImap;
        a.recvPort = uint16_t(plainPort ? plainPort : g_mirrorDovecot->Port(2));
        a.recvSecurity = plainPort ? kEMSecurityPlain : kEMSecurityTls;
        a.saslMech = kEMSaslLogin;
    }
    void PlainPort(int port) {
        S().accounts.items[0].recvPort = uint16_t(port);
        S().accounts.items[0].recvSecurity =
            port == g_mirrorDovecot->Port(2) ? kEMSecurityTls : kEMSecurityPlain;
    }

    // Saves the message into the user's INBOX and remembers its bytes by SHA.
    void Save(const std::string& eml) {
        MirrorAdmin("save -u " + m_user + " -m INBOX", eml);
        m_sent[MirrorSha(eml)] = eml;
    }
    static std::string Mail(int n, const std::string& messageId, const std::string& extra = "") {
        std::string head = "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
                           "@mail.test>\r\nTo: me@mail.test\r\nSubject: Note " + std::to_string(n) +
                           "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\n";
        if (!messageId.empty()) head += "Message-ID: " + messageId + "\r\n";
        return head + extra + "\r\nBody of " + std::to_string(n) + "\r\n";
    }

    using SyncResult = SyncNowResult;
    SyncResult Sync() { return SyncNow("acc-2001"); }

    // The server's inbox by UID: flags, and SHA-256 of the bytes saved, in
    // one doveadm run (records end with a form feed line; the text comes
    // with LF line ends after "text:").
    std::map<uint32_t, std::pair<std::string, std::string>> ServerInbox() {
        std::map<uint32_t, std::pair<std::string, std::string>> out;
        std::string all = MirrorAdmin("fetch -u " + m_user + " 'uid flags text' mailbox INBOX all");
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find("\f\n", at);
            std::string record = all.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? all.size() : end + 2;
            size_t uidAt = record.find("uid: "), flagsAt = record.find("\nflags:");
            size_t textAt = record.find("\ntext:\n");
            if (uidAt == std::string::npos || flagsAt == std::string::npos ||
                textAt == std::string::npos)
                continue;
            uint32_t uid = uint32_t(std::stoul(record.substr(uidAt + 5)));
            std::string flags = record.substr(flagsAt + 7, textAt - flagsAt - 7);
            out[uid] = {flags, ShaOfSaved(record.substr(textAt + 7))};
        }
        return out;
    }
    // The saved message whose bytes, with LF line ends, the text starts with.
    std::string ShaOfSaved(const std::string& text) {
        for (const auto& [sha, eml] : m_sent) {
            std::string lf = eml;
            for (size_t p = lf.find("\r\n"); p != std::string::npos; p = lf.find("\r\n", p))
                lf.erase(p, 1);
            if (text.rfind(lf, 0) == 0) return sha;
        }
        return "unknown";
    }

    // Every stored INBOX message of the account is a distinct server
    // message, byte for byte, with the server's flags; whole: all of them.
    void ExpectMirror(bool whole) {
        auto server = ServerInbox();
        std::map<uint32_t, int> seen;
        int32_t stored = 0;
        for (int32_t i = 0; i < S().messages.count; i++) {
            const EMMessage& m = S().messages.items[i];
            if (Str(m.accountId) != "acc-2001" || Str(m.remoteFolder) != "INBOX") continue;
            if (EMStore::HasLostServerUid(m)) continue; // no longer on the server
            stored++;
            SCOPED_TRACE("uid " + std::to_string(m.imapUid));
            ASSERT_EQ(server.count(m.imapUid), 1u);
            EXPECT_EQ(++seen[m.imapUid], 1);
            const auto& [flags, sha] = server[m.imapUid];
            EXPECT_EQ(MirrorSha(ReadFile(Path("eml/" + Str(m.id) + ".eml"))), sha);
            EXPECT_EQ(m.isRead, flags.find("\\Seen") != std::string::npos);
            EXPECT_EQ(m.isStarred, flags.find("\\Flagged") != std::string::npos);
        }
        if (whole) {
            EXPECT_EQ(size_t(stored), server.size());
        }
    }

    std::string m_user;
    std::map<std::string, std::string> m_sent; // SHA-256 -> bytes saved
};

// 17 messages, 12 of them sharing one Message-ID (a list's copies): every
// one is stored once, in two syncs of 10, and a third fetches nothing.
TEST_F(EMStoreSyncMirror, SharedMessageIdsAllArriveOnce) {
    Account("shared");
    for (int n = 1; n <= 17; n++)
        Save(Mail(n, n <= 12 ? "<same@list.test>" : "<m" + std::to_string(n) + "@mail.test>"));
    MirrorAdmin("flags add -u shared '\\Seen' mailbox INBOX uid 3");
    MirrorAdmin("flags add -u shared '\\Flagged' mailbox INBOX uid 14");
    SyncResult first = Sync();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.added, 10) << first.transcript;
    ExpectMirror(false);
    SyncResult second = Sync();
    EXPECT_EQ(second.added, 7) << second.transcript;
    ExpectMirror(true);
    SyncResult third = Sync();
    EXPECT_EQ(third.added, 0);
    EXPECT_EQ(third.transcript.find("FETCH"), std::string::npos) << third.transcript;
    ExpectMirror(true);
}

// One's own sent mail, held in Sent, comes back into the inbox (a Cc to
// oneself): it is stored there once and not fetched again.
TEST_F(EMStoreSyncMirror, OwnSentMailEchoedIntoTheInbox) {
    Account("echo");
    EMMessage& sent = AddMessage("msg-sent1", "acc-2001", "SENT");
    sent.messageId = Z("<own.1@mail.test>");
    sent.subject = Z("Note 1");
    Save(Mail(1, "<own.1@mail.test>"));
    Save(Mail(2, "<other@mail.test>"));
    SyncResult first = Sync();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.added, 2) << first.transcript;
    ExpectMirror(true);
    SyncResult second = Sync();
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.transcript.find("FETCH"), std::string::npos) << second.transcript;
    EXPECT_EQ(S().messages.count, 3);
}

// A proxy breaks the answers after three FETCHes completed (closing, or
// going silent). Closed: the sync opens the connection again and fetches
// the rest, the broken one too, and is ok. Silent: the messages that
// arrived whole are stored, the sync ends with an error that says how
// many, and the next sync, straight to the server, brings the rest.
TEST_F(EMStoreSyncMirror, CutOrStalledFetchIsAnErrorThatKeepsWholeMessages) {
    EMJobTimeouts shortWait;
    shortWait.imapFetchMs = 1500;
    EMProtocol::SetJobTimeoutsForTest(&shortWait);
    for (const char* mode : {"cut", "stall"}) {
        SCOPED_TRACE(mode);
        StoreTest::TearDown();
        StoreTest::SetUp();
        Account(mode);
        for (int n = 1; n <= 12; n++)
            Save(Mail(n, "<" + std::string(mode) + std::to_string(n) + "@mail.test>"));
        ztest::TestServer proxy;
        std::string error;
        ASSERT_TRUE(proxy.Start(
            emtest::PythonServer("imap-cut", "imap_cut_proxy.py",
                                 {"{port}", std::to_string(g_mirrorDovecot->Port(0)), mode, "3"}),
            &error))
            << error;
        PlainPort(proxy.Port());
        SyncResult r = Sync();
        int32_t kept = S().messages.count;
        if (std::string(mode) == "cut") {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(kept, 10);
            EXPECT_NE(r.transcript.find("P: [Reconnect]"), std::string::npos) << r.transcript;
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_GE(kept, 3);
            EXPECT_LT(kept, 10);
            EXPECT_EQ(r.error, "IMAP 收取中断 (连接断开或超时): 本次应收 10 封，已完整收取并保存 " +
                                   std::to_string(kept) + " 封");
        }
        ExpectMirror(false);
        PlainPort(g_mirrorDovecot->Port(2));
        SyncResult rest = Sync();
        EXPECT_TRUE(rest.ok) << rest.error;
        EXPECT_EQ(rest.added, 12 - kept) << rest.transcript;
        ExpectMirror(true);
    }
}

// The server renumbers the inbox (a new UIDVALIDITY, UIDs from 1 again, in
// another order): the stored messages, those without a Message-ID too, are
// found again by Message-ID and size from envelope data alone and take
// their new UIDs; only the two new messages are downloaded; the one the
// server no longer has keeps its record without a UID; a flag action then
// reaches the right message.
TEST_F(EMStoreSyncMirror, UidValidityResetRenumbersWhatTheStoreHolds) {
    Account("renumber");
    std::vector<std::string> mail = {Mail(1, "<r1@mail.test>"), Mail(2, ""),
                                     Mail(3, "", "X-Pad: longer\r\n"), Mail(4, "<r4@mail.test>"),
                                     Mail(5, "<r5@mail.test>")};
    for (const std::string& m : mail)
        Save(m);
    ASSERT_EQ(Sync().added, 5);
    uint32_t before = emtest::InboxUidValidity(*g_mirrorDovecot, "renumber");

    MirrorAdmin("expunge -u renumber mailbox INBOX all");
    std::string maildir = g_mirrorDovecot->Path("mail/renumber/Maildir/");
    glob_t found{};
    glob((maildir + "dovecot*").c_str(), 0, nullptr, &found);
    for (size_t i = 0; i < found.gl_pathc; i++)
        unlink(found.gl_pathv[i]);
    globfree(&found);
    for (int n : {5, 3, 6, 1, 2, 7}) // 4 is gone; 6 and 7 are new
        Save(n <= 5 ? mail[size_t(n - 1)] : Mail(n, "<r" + std::to_string(n) + "@mail.test>"));
    MirrorAdmin("mailbox update -u renumber --uid-validity " + std::to_string(before + 9) +
                " INBOX");
    MirrorAdmin("flags add -u renumber '\\Seen' mailbox INBOX uid 2"); // message 3

    SyncResult r = Sync();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.added, 2) << r.transcript;
    EXPECT_NE(r.transcript.find("4 of 5 stored messages found again"), std::string::npos)
        << r.transcript;
    EXPECT_EQ(r.transcript.find("UID FETCH 1 (UID FLAGS BODY.PEEK[])"), std::string::npos);
    EXPECT_EQ(S().messages.count, 7);
    int32_t lost = 0;
    for (int32_t i = 0; i < S().messages.count; i++) {
        const EMMessage& m = S().messages.items[i];
        if (!EMStore::HasLostServerUid(m)) {
            EXPECT_EQ(m.imapUidValidity, before + 9);
            continue;
        }
        lost++;
        EXPECT_EQ(Str(m.subject), "Note 4");
        EXPECT_EQ(m.imapUid, 0u);
    }
    EXPECT_EQ(lost, 1);
    // Flags the server changed on a held message are not re-read by a
    // sync; compare the bytes and UIDs only for it.
    for (int32_t i = 0; i < S().messages.count; i++)
        if (S().messages.items[i].imapUid == 2) S().messages.items[i].isRead = true;
    ExpectMirror(true);

    // A flag action by the stored UID reaches message 1 (now UID 4).
    EMMessage one;
    for (int32_t i = 0; i < S().messages.count; i++)
        if (Str(S().messages.items[i].subject) == "Note 1") one = S().messages.items[i];
    ASSERT_EQ(one.imapUid, 4u);
    EMProtocol::RenewCancelToken(kEMJobAction);
    ZString actionError;
    EXPECT_TRUE(EMProtocol::RunRemoteAction(S().accounts.items[0], "INBOX", one.imapUid, "STAR",
                                            nullptr, &actionError, one.imapUidValidity))
        << Str(actionError);
    std::string flags = MirrorAdmin("-f flow fetch -u renumber 'uid flags' mailbox INBOX uid 4");
    EXPECT_NE(flags.find("\\Flagged"), std::string::npos) << flags;

    SyncResult again = Sync();
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.transcript.find("BODY.PEEK[]"), std::string::npos) << again.transcript;
}

// dovecot cannot serve one message: its file unreadable (dovecot says BYE
// and closes the connection), or shorter than the size its name records
// (the literal is cut off). The seven others are stored, the error names
// the one by its UID and dovecot's words; the next sync asks for it again
// and stores nothing twice; once the file is whole again it arrives.
TEST_F(EMStoreSyncMirror, MessageTheServerCannotServe) {
    // While dovecot cannot read the inbox whole, the store is compared
    // with the bytes saved: each of the seven once, message 5 not at all.
    auto ExpectAllBut5 = [this]() {
        std::map<std::string, int> seen;
        for (int32_t i = 0; i < S().messages.count; i++) {
            const EMMessage& m = S().messages.items[i];
            EXPECT_NE(Str(m.subject), "Note 5");
            std::string sha = MirrorSha(ReadFile(Path("eml/" + Str(m.id) + ".eml")));
            EXPECT_EQ(m_sent.count(sha), 1u) << Str(m.subject);
            EXPECT_EQ(++seen[sha], 1) << Str(m.subject);
        }
        EXPECT_EQ(seen.size(), 7u);
    };
    for (const char* mode : {"unreadable", "short"}) {
        SCOPED_TRACE(mode);
        StoreTest::TearDown();
        StoreTest::SetUp();
        Account(mode);
        for (int n = 1; n <= 8; n++)
            Save(Mail(n, "<" + std::string(mode) + std::to_string(n) + "@mail.test>"));
        // The file of message 5, wherever dovecot keeps it now.
        auto fileOf5 = [&]() {
            std::string maildir = g_mirrorDovecot->Path("mail/" + m_user + "/Maildir/");
            glob_t found{};
            glob((maildir + "new/*").c_str(), 0, nullptr, &found);
            glob((maildir + "cur/*").c_str(), GLOB_APPEND, nullptr, &found);
            std::string path;
            for (size_t i = 0; i < found.gl_pathc; i++) {
                std::string text = ReadFile(found.gl_pathv[i]);
                size_t at = text.find("Subject: Note 5");
                if (at != std::string::npos && !isdigit(uint8_t(text[at + 15])))
                    path = found.gl_pathv[i];
            }
            globfree(&found);
            return path;
        };
        std::string whole = ReadFile(fileOf5());
        ASSERT_FALSE(whole.empty());
        if (std::string(mode) == "unreadable")
            chmod(fileOf5().c_str(), 0);
        else
            WriteFile(fileOf5(), whole.substr(0, whole.size() / 2));

        SyncResult first = Sync();
        EXPECT_FALSE(first.ok);
        EXPECT_EQ(first.error.rfind("IMAP 有 1 封邮件未能收取，下次同步时再试 (UID 5: ", 0), 0u)
            << first.error;
        EXPECT_NE(first.error.find("本次应收 8 封，已完整收取并保存 7 封"), std::string::npos)
            << first.error;
        ExpectAllBut5();
        SyncResult second = Sync();
        EXPECT_FALSE(second.ok);
        EXPECT_EQ(second.error.rfind("IMAP 有 1 封邮件未能收取，下次同步时再试 (UID 5: ", 0), 0u)
            << second.error;
        EXPECT_NE(second.error.find("本次应收 1 封，已完整收取并保存 0 封"), std::string::npos)
            << second.error;
        ExpectAllBut5();

        chmod(fileOf5().c_str(), 0600);
        WriteFile(fileOf5(), whole);
        SyncResult healed = Sync();
        EXPECT_TRUE(healed.ok) << healed.error;
        EXPECT_EQ(healed.added, 1);
        ExpectMirror(true);
    }
}

} // namespace
