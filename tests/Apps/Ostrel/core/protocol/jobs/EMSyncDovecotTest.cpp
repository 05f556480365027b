// SyncAccount against dovecot, IMAP and POP3: the window of new messages
// across syncs, the UID list as ranges (ESEARCH) or words, the exact bytes
// (also of a sync large enough to keep them in slabs), flags, UIDVALIDITY
// resets, an empty inbox and the POP3 UIDL skip; the server's state read
// back with doveadm.
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMMessage.h"
#include "EMMimeReader.h"
#include "EMProtoTrace.h"
#include "EMSyncJob.h"
#include "ZStringBlock.h"
#include "ZTestDovecot.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

using emtest::Str;

ztest::TestServer* g_dovecot = nullptr;

// One message; number 3 has no Message-ID and every one a "." line.
std::string Message(const std::string& user, int n) {
    std::string id =
        n == 3 ? "" : "Message-ID: <m" + std::to_string(n) + "." + user + "@mail.test>\r\n";
    return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
           "@mail.test>\r\nTo: " + user + "@mail.test\r\nSubject: Note " + std::to_string(n) +
           "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\n" + id + "\r\nBody of " +
           std::to_string(n) + "\r\n.\r\n..dots\r\nend\r\n";
}

std::string Admin(const std::string& arguments, const std::string& input = "") {
    return emtest::DoveadmOk(*g_dovecot, arguments, input);
}

void Seed(const std::string& user, int from, int to) {
    for (int n = from; n <= to; n++)
        Admin("save -u " + user + " -m INBOX", Message(user, n));
}

uint32_t UidValidity(const std::string& user) {
    return emtest::InboxUidValidity(*g_dovecot, user);
}

struct DovecotSynced {
    bool ok = false;
    int32_t count = 0;
    std::string error, transcript, summary;
    EMMessage messages[10];
    ZBytes raw[10];
    uint32_t uidValidity = 0;
};

// knownUids newest first, as the store gives them.
DovecotSynced DovecotSync(const EMAccount& account, int32_t capacity,
                          const std::vector<uint32_t>& known, uint32_t knownValidity,
                          const std::vector<std::string>& heldPop3 = {},
                          EMAccount* folderNames = nullptr) {
    DovecotSynced r;
    EMSyncState state;
    state.uidValidity = knownValidity;
    state.rawMessages = r.raw;
    std::vector<ZString> held;
    for (const std::string& h : heldPop3)
        held.push_back(ZString::FromCString(h.c_str()));
    state.pop3Uids = held.data();
    state.pop3UidCount = int32_t(held.size());
    EMProtoTrace trace;
    ZString error;
    r.ok =
        EMProtocol::SyncAccount(account, nullptr, false, r.messages, capacity, &r.count, &trace,
                                &error, known.data(), int32_t(known.size()), folderNames, &state);
    r.error = Str(error);
    r.transcript = Str(trace.transcript);
    r.summary = Str(trace.summary);
    r.uidValidity = state.uidValidity;
    return r;
}

EMAccount Imap(const std::string& user) {
    EMAccount a = emtest::TestAccount("127.0.0.1", uint16_t(g_dovecot->Port(2)), kEMSecurityTls);
    a.username = ZString::FromCString(user.c_str());
    return a;
}

EMAccount Pop3(const std::string& user) {
    EMAccount a = emtest::TestAccount("127.0.0.1", uint16_t(g_dovecot->Port(3)), kEMSecurityTls);
    a.username = ZString::FromCString(user.c_str());
    a.recvProto = kEMRecvPop3;
    return a;
}

class EMSyncDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        g_dovecot = emtest::StartImapPop3Dovecot(
            {"win", "reset", "empty", "pop", "bytes", "sasl", "gaps", "large"}, &error);
        if (!g_dovecot) FAIL() << error;
    }
    static void TearDownTestSuite() {
        delete g_dovecot;
        g_dovecot = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_dovecot);
        EMProtocol::RenewCancelToken(kEMJobSync);
    }
};

// 25 new messages at capacity 10 arrive newest first, each once, in three
// syncs; a fourth finds nothing and says it skipped them all.
TEST_F(EMSyncDovecotTest, WindowAcrossThreeSyncs) {
    Seed("win", 1, 25);
    EMAccount account = Imap("win");
    uint32_t validity = UidValidity("win");
    std::vector<uint32_t> known; // newest first
    std::set<uint32_t> seen;
    const int32_t expected[] = {10, 10, 5, 0};
    for (int32_t round = 0; round < 4; round++) {
        DovecotSynced r = DovecotSync(account, 10, known, validity);
        ASSERT_TRUE(r.ok) << r.error << r.transcript;
        ASSERT_EQ(r.count, expected[round]) << r.transcript;
        EXPECT_EQ(r.uidValidity, validity);
        std::vector<uint32_t> fresh;
        for (int32_t i = 0; i < r.count; i++) {
            const EMMessage& m = r.messages[i];
            EXPECT_TRUE(seen.insert(m.imapUid).second) << m.imapUid;
            EXPECT_EQ(Str(m.uid), "imap-uid-" + std::to_string(m.imapUid));
            EXPECT_EQ(m.imapUidValidity, validity);
            EXPECT_EQ(Str(m.remoteFolder), "INBOX");
            if (i > 0) {
                EXPECT_LT(m.imapUid, r.messages[i - 1].imapUid);
            }
            fresh.push_back(m.imapUid);
        }
        known.insert(known.begin(), fresh.begin(), fresh.end());
        if (round == 3) {
            EXPECT_NE(r.transcript.find("P: [Incremental] Skipped 25 already-synced UIDs\n"),
                      std::string::npos);
        }
        EXPECT_EQ(r.transcript.find("Body of"), std::string::npos); // bodies never logged
    }
    EXPECT_EQ(seen.size(), 25u);
    EXPECT_EQ(*seen.begin(), 1u);
}

// The inbox's UIDs with holes in them (expunged messages): asked for as
// ranges when the login's capabilities list ESEARCH, as a plain list from
// a server that does not; either way every message of the server arrives
// once, and only those.
TEST_F(EMSyncDovecotTest, UidsWithHolesAsRangesOrWords) {
    ztest::DovecotOptions o = emtest::TlsDovecot({{"gaps", "s3cret"}});
    o.extraConfig = "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE "
                    "LITERAL+ AUTH=PLAIN AUTH=LOGIN\n";
    ztest::TestServer plain;
    std::string error;
    ASSERT_TRUE(plain.Start(ztest::DovecotSpec(o), &error)) << error;
    EMAccount words = Imap("gaps");
    words.recvPort = uint16_t(plain.Port(1));
    struct Case {
        ztest::TestServer* server;
        EMAccount account;
        const char* command;
    };
    const Case cases[] = {{g_dovecot, Imap("gaps"), "UID SEARCH RETURN (ALL) ALL\n"},
                          {&plain, words, "UID SEARCH ALL\n"}};
    for (const Case& c : cases) {
        for (int n = 1; n <= 14; n++)
            emtest::DoveadmOk(*c.server, "save -u gaps -m INBOX", Message("gaps", n));
        emtest::DoveadmOk(*c.server, "expunge -u gaps mailbox INBOX uid 4:5,11");
        std::vector<uint32_t> server;
        // "<mailbox guid> <uid>" lines.
        std::istringstream listing(
            emtest::DoveadmOk(*c.server, "search -u gaps mailbox INBOX all"));
        std::string guid;
        for (uint32_t uid = 0; listing >> guid >> uid;)
            server.push_back(uid);
        ASSERT_EQ(server.size(), 11u);
        std::vector<uint32_t> known; // newest first
        for (int32_t round = 0; round < 3; round++) {
            DovecotSynced r = DovecotSync(c.account, 5, known, 0);
            ASSERT_TRUE(r.ok) << r.error << r.transcript;
            EXPECT_NE(r.transcript.find(c.command), std::string::npos) << r.transcript;
            for (int32_t i = 0; i < r.count; i++)
                known.push_back(r.messages[i].imapUid);
        }
        std::sort(known.begin(), known.end());
        std::sort(server.begin(), server.end());
        EXPECT_EQ(known, server) << c.command;
    }
}

// The bytes as the server sent them, flags from the same FETCH, the uid
// form without Message-ID.
TEST_F(EMSyncDovecotTest, ExactBytesAndFlags) {
    Seed("bytes", 1, 3);
    Admin("flags add -u bytes '\\Seen \\Flagged' mailbox INBOX uid 2");
    DovecotSynced r = DovecotSync(Imap("bytes"), 10, {}, 0);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.count, 3);
    for (int32_t i = 0; i < 3; i++) {
        int n = int(r.messages[i].imapUid);
        EXPECT_EQ(emtest::Bytes(r.raw[i]), Message("bytes", n));
        EXPECT_EQ(r.messages[i].isRead, n == 2);
        EXPECT_EQ(r.messages[i].isStarred, n == 2);
        EXPECT_EQ(Str(r.messages[i].subject), "Note " + std::to_string(n));
    }
    EXPECT_EQ(r.summary, "IMAP4rev1 (127.0.0.1:" + std::to_string(g_dovecot->Port(2)) +
                             ") 同步成功: 收件箱共 3 封，新收取 3 封邮件");
    // Nothing was marked read by the sync itself (BODY.PEEK).
    EXPECT_EQ(Admin("-f flow fetch -u bytes flags mailbox INBOX uid 1"), "flags=\n");
}

// Message n of about 200 KB: lines with the bytes HTML escapes.
std::string LargeMessage(int n) {
    std::string m = "From: s@mail.test\r\nTo: large@mail.test\r\nSubject: Large " +
                    std::to_string(n) + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    while (m.size() < 200000)
        m += "Line " + std::to_string(m.size()) + " of " + std::to_string(n) +
             ": a < b & \"c\" > d, the figures are in the sheet.\r\n";
    return m;
}

bool InSlab(const ZString& text) {
    return text.Header()->refCount & kZStringInArena;
}

// Past the first slab's worth, a sync keeps the bytes and body texts in
// slabs: every record still equals the parse of the server's exact bytes,
// and all of it outlives the job.
TEST_F(EMSyncDovecotTest, LargeSyncKeepsExactBytesAndBodies) {
    constexpr int kCount = 60; // 12 MB: raw bytes and texts both pass a slab
    for (int n = 1; n <= kCount; n++)
        Admin("save -u large -m INBOX", LargeMessage(n));
    std::vector<EMMessage> messages(kCount);
    std::vector<ZBytes> raw(kCount);
    EMSyncState state;
    state.rawMessages = raw.data();
    int32_t count = 0;
    ZString error;
    ASSERT_TRUE(EMProtocol::SyncAccount(Imap("large"), nullptr, false, messages.data(), kCount,
                                        &count, nullptr, &error, nullptr, 0, nullptr, &state))
        << Str(error);
    ASSERT_EQ(count, kCount);
    int rawInSlabs = 0, textsInSlabs = 0;
    for (int32_t i = 0; i < kCount; i++) {
        const EMMessage& m = messages[size_t(i)];
        int n = int(m.imapUid);
        ASSERT_EQ(emtest::Bytes(raw[size_t(i)]), LargeMessage(n)) << n;
        EMMessage parsed;
        ASSERT_TRUE(EMMime::ParseEml(raw[size_t(i)].Data(), uint32_t(raw[size_t(i)].Size()),
                                     &parsed, nullptr));
        EXPECT_TRUE(m.textBody.Equals(parsed.textBody)) << n;
        EXPECT_TRUE(m.htmlBody.Equals(parsed.htmlBody)) << n;
        EXPECT_TRUE(m.sanitizedHtml.Equals(parsed.sanitizedHtml)) << n;
        EXPECT_EQ(Str(m.subject), "Large " + std::to_string(n));
        EXPECT_EQ(uintptr_t(raw[size_t(i)].Data()) % 8, 0u);
        rawInSlabs += (ZBytes::HeaderOf(raw[size_t(i)].Data())->refCount & kZBytesInArena) != 0;
        textsInSlabs += InSlab(m.textBody) && InSlab(m.htmlBody) && InSlab(m.sanitizedHtml);
    }
    EXPECT_FALSE(InSlab(messages[0].textBody)) << "the first slab's worth stays as it was";
    EXPECT_GT(rawInSlabs, kCount / 4);
    EXPECT_GT(textsInSlabs, kCount / 2);
}

// After a UIDVALIDITY change the known UIDs mean nothing: everything is
// fetched again and the new value comes out.
TEST_F(EMSyncDovecotTest, UidValidityReset) {
    Seed("reset", 1, 4);
    EMAccount account = Imap("reset");
    uint32_t before = UidValidity("reset");
    DovecotSynced first = DovecotSync(account, 10, {}, before);
    ASSERT_EQ(first.count, 4);
    DovecotSynced again = DovecotSync(account, 10, {4, 3, 2, 1}, before);
    EXPECT_EQ(again.count, 0);
    Admin("mailbox update -u reset --uid-validity " + std::to_string(before + 7) + " INBOX");
    DovecotSynced after = DovecotSync(account, 10, {4, 3, 2, 1}, before);
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.count, 4);
    EXPECT_EQ(after.uidValidity, before + 7);
    EXPECT_EQ(after.messages[0].imapUidValidity, before + 7);
    // Unknown (0) matches any value.
    EXPECT_EQ(DovecotSync(account, 10, {4, 3, 2, 1}, 0).count, 0);
}

// An empty inbox; the LIST for the special folders runs when asked for.
TEST_F(EMSyncDovecotTest, EmptyInbox) {
    EMAccount folders;
    folders.remoteSentFolder = ZString::FromCString("Kept");
    DovecotSynced r = DovecotSync(Imap("empty"), 10, {}, 0, {}, &folders);
    EXPECT_NE(r.transcript.find("C: A003 LIST \"\" \"*\"\n"), std::string::npos) << r.transcript;
    EXPECT_EQ(Str(folders.remoteSentFolder), "Kept");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.transcript.find("UID SEARCH"), std::string::npos);
    EXPECT_EQ(r.summary, "IMAP4rev1 (127.0.0.1:" + std::to_string(g_dovecot->Port(2)) +
                             ") 同步成功: 收件箱共 0 封，新收取 0 封邮件");
}

// POP3 by UIDL: held uids skipped, newest first, nothing deleted even with
// keepCopyOnServer off.
TEST_F(EMSyncDovecotTest, Pop3UidlSkip) {
    Seed("pop", 1, 5);
    EMAccount account = Pop3("pop");
    account.keepCopyOnServer = false;
    DovecotSynced first = DovecotSync(account, 3, {}, 0);
    ASSERT_TRUE(first.ok) << first.error << first.transcript;
    ASSERT_EQ(first.count, 3);
    std::vector<std::string> held;
    for (int32_t i = 0; i < 3; i++) {
        held.push_back(Str(first.messages[i].uid));
        EXPECT_EQ(held.back().rfind("pop3-uidl-", 0), 0u);
        EXPECT_EQ(Str(first.messages[i].subject), "Note " + std::to_string(5 - i));
        EXPECT_EQ(emtest::Bytes(first.raw[i]), Message("pop", 5 - i));
    }
    DovecotSynced second = DovecotSync(account, 3, {}, 0, held);
    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_EQ(second.count, 2);
    EXPECT_EQ(Str(second.messages[0].subject), "Note 2");
    EXPECT_EQ(Str(second.messages[1].subject), "Note 1");
    EXPECT_NE(second.transcript.find("P: [Incremental] Skipped 3 already-synced UIDLs\n"),
              std::string::npos);
    EXPECT_EQ(second.transcript.find("DELE"), std::string::npos);
    EXPECT_EQ(Admin("-f flow mailbox status -u pop messages INBOX"), "INBOX messages=5\n");
    EXPECT_EQ(second.summary, "POP3 (127.0.0.1:" + std::to_string(g_dovecot->Port(3)) +
                                  ") 同步成功: 收件箱共 5 封，已收取最近 2 封邮件");
}

// POP3 logins: STLS, and each SASL mechanism when CAPA lists it, over TLS
// and plain; a mechanism the server lacks on a plain connection is an
// error naming it and no password is sent.
TEST_F(EMSyncDovecotTest, Pop3Logins) {
    Seed("sasl", 1, 1);
    struct Case {
        int32_t security;
        int32_t mech;
        const char* line; // in the transcript
        const char* error;
    };
    const Case cases[] = {
        {kEMSecurityStartTls, kEMSaslPlain, "P: [STLS] Upgraded to TLS 1.3\n", ""},
        {kEMSecurityPlain, kEMSaslLogin, "C: PASS ********\n", ""},
        {kEMSecurityPlain, kEMSaslCramMd5, "C: AUTH CRAM-MD5\n", ""},
        {kEMSecurityTls, kEMSaslScramSha256, "C: AUTH SCRAM-SHA-256 ********\n", ""},
        {kEMSecurityPlain, kEMSaslScramSha256, "C: AUTH SCRAM-SHA-256 ********\n", ""},
        {kEMSecurityTls, kEMSaslXOAuth2, "C: PASS ********\n", ""},
        {kEMSecurityPlain, kEMSaslXOAuth2, "C: CAPA\n",
         "服务器不支持 XOAUTH2 认证，未加密连接不会降级 (服务器支持: PLAIN LOGIN CRAM-MD5 "
         "SCRAM-SHA-256)"},
    };
    for (const Case& c : cases) {
        EMAccount account = Pop3("sasl");
        account.recvSecurity = c.security;
        account.saslMech = c.mech;
        account.recvPort = uint16_t(g_dovecot->Port(c.security == kEMSecurityTls ? 3 : 1));
        DovecotSynced r = DovecotSync(account, 1, {}, 0);
        EXPECT_EQ(r.ok, c.error[0] == 0) << c.mech << ": " << r.error << r.transcript;
        EXPECT_EQ(r.error, c.error);
        EXPECT_NE(r.transcript.find(c.line), std::string::npos) << r.transcript;
        EXPECT_EQ(r.transcript.find("s3cret"), std::string::npos);
        if (c.error[0]) {
            EXPECT_EQ(r.transcript.find("PASS"), std::string::npos);
        }
        EXPECT_EQ(r.count, c.error[0] ? 0 : 1);
    }
}

} // namespace
