// Whole syncs of a stored account against a scripted IMAP server that
// answers oddly (imap_odd_server.py): FETCH items after the literal, an
// answer without a UID or without a body, one message answered with BYE, NO or a literal cut
// off, sizes that are not the bytes sent across a UIDVALIDITY reset, and
// refused greetings and logins. After every sync the store holds only the
// server's messages, each once and byte for byte, and the job is ok only
// when it holds all of them.
#include "EMJobTestSupport.h"
#include "EMStoreFixture.h"
#include "EMStoreSync.h"
#include "ZSha256.h"

#include <map>
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

constexpr char kAccount[] = "acc-3001";

// The bytes of message n, as the script makes them.
std::string OddMail(int n) {
    std::string k = std::to_string(n);
    return "From: Odd <odd@odd.test>\r\nTo: me@odd.test\r\nSubject: Odd " + k +
           "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <odd" + k +
           "@odd.test>\r\n\r\nBody of odd " + k + "\r\n";
}

std::string Sha(const std::string& bytes) {
    uint8_t digest[32];
    ZSha256::Hash(bytes.data(), int32_t(bytes.size()), digest);
    std::string out;
    for (uint8_t b : digest) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

// UID -> message number of the inbox the script serves.
std::map<uint32_t, int> Inbox(int from, int to) {
    std::map<uint32_t, int> out;
    for (int n = from; n <= to; n++)
        out[uint32_t(10 + n)] = n;
    return out;
}

class EMStoreSyncOddServer : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EMProtocol::RenewCancelToken(kEMJobSync);
    }

    void Start(const std::string& mode) {
        std::string error;
        ASSERT_TRUE(m_server.Start(
            emtest::PythonServer("imap-odd", "imap_odd_server.py", {"{port}", mode}), &error))
            << error;
        EMAccount& a = AddAccount(kAccount, "me@odd.test");
        a.username = Z("me");
        a.passwordOrToken = Z("s3cret");
        a.recvHost = Z("127.0.0.1");
        a.recvProto = kEMRecvImap;
        a.recvPort = uint16_t(m_server.Port());
        a.recvSecurity = kEMSecurityPlain;
        a.saslMech = kEMSaslLogin;
    }

    // A new store and a new server, for one case of a table.
    void StartAfresh(const std::string& mode) {
        StoreTest::TearDown();
        StoreTest::SetUp();
        m_server.Stop();
        Start(mode);
    }

    struct SyncResult {
        bool ok = false;
        int32_t added = -1;
        std::string error, transcript;
    };
    SyncResult Sync() {
        SyncResult r;
        ZString json, error;
        r.ok = EMStore::SyncAccountNow(kAccount, &r.added, &json, &error);
        r.error = Str(error);
        const auto& traces = S().protoTraces;
        if (!json.IsEmpty())
            r.transcript = nlohmann::json::parse(Str(json)).value("transcript", "");
        else if (traces.count > 0)
            r.transcript = Str(traces.items[traces.count - 1].transcript);
        return r;
    }

    // The account's inbox in the store is exactly `expected` (UID ->
    // message number): each once, its file the server's bytes.
    void ExpectStore(const std::map<uint32_t, int>& expected) {
        std::map<uint32_t, int> seen;
        for (int32_t i = 0; i < S().messages.count; i++) {
            const EMMessage& m = S().messages.items[i];
            if (Str(m.accountId) != kAccount) continue;
            SCOPED_TRACE("uid " + std::to_string(m.imapUid) + " " + Str(m.subject));
            ASSERT_EQ(expected.count(m.imapUid), 1u);
            EXPECT_EQ(++seen[m.imapUid], 1);
            EXPECT_EQ(Sha(ReadFile(Path("eml/" + Str(m.id) + ".eml"))),
                      Sha(OddMail(expected.at(m.imapUid))));
        }
        EXPECT_EQ(seen.size(), expected.size());
    }

    const EMMessage* ByUid(uint32_t uid) {
        for (int32_t i = 0; i < S().messages.count; i++)
            if (S().messages.items[i].imapUid == uid) return &S().messages.items[i];
        return nullptr;
    }

    ztest::TestServer m_server;
};

// UID and FLAGS after the literal, and FLAGS sent again in a later line:
// every message arrives with its flags; the next sync fetches nothing.
TEST_F(EMStoreSyncOddServer, FetchItemsInAnyOrder) {
    Start("late-items");
    SyncResult first = Sync();
    ASSERT_TRUE(first.ok) << first.error << first.transcript;
    EXPECT_EQ(first.added, 8) << first.transcript;
    ExpectStore(Inbox(1, 8));
    ASSERT_TRUE(ByUid(12) && ByUid(13) && ByUid(14));
    EXPECT_TRUE(ByUid(12)->isRead);
    EXPECT_FALSE(ByUid(12)->isStarred);
    EXPECT_TRUE(ByUid(13)->isRead);
    EXPECT_TRUE(ByUid(13)->isStarred);
    EXPECT_FALSE(ByUid(14)->isRead);
    SyncResult second = Sync();
    EXPECT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.added, 0);
    ExpectStore(Inbox(1, 8));
}

// An answer that names no UID is an error for that message, not a skip.
TEST_F(EMStoreSyncOddServer, AnswerWithoutUidIsAnError) {
    Start("no-uid");
    SyncResult r = Sync();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "IMAP 有 1 封邮件未能收取，下次同步时再试 (UID 14: 服务器的 FETCH "
                       "应答缺少 UID 或无法读取): 本次应收 8 封，已完整收取并保存 7 封")
        << r.transcript;
    std::map<uint32_t, int> held = Inbox(1, 8);
    held.erase(14);
    ExpectStore(held);
}

// A message the server names but sends no body for (BODY[] NIL, or UID
// and FLAGS alone) is still on the server: the sync fails naming it, and
// the next one asks for it again. Only a UID absent from the answer is gone.
TEST_F(EMStoreSyncOddServer, AnswerWithoutBodyIsAnError) {
    Start("no-body");
    std::map<uint32_t, int> held = Inbox(1, 8);
    held.erase(12);
    held.erase(13);
    const std::string named = "(UID 13: 服务器的 FETCH 应答没有邮件内容; "
                              "UID 12: 服务器的 FETCH 应答没有邮件内容)";
    SyncResult first = Sync();
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.error, "IMAP 有 2 封邮件未能收取，下次同步时再试 " + named +
                               ": 本次应收 8 封，已完整收取并保存 6 封")
        << first.transcript;
    EXPECT_EQ(first.transcript.find("no longer on the server"), std::string::npos);
    ExpectStore(held);
    SyncResult second = Sync();
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, "IMAP 有 2 封邮件未能收取，下次同步时再试 " + named +
                                ": 本次应收 2 封，已完整收取并保存 0 封")
        << second.transcript;
    ExpectStore(held);
}

// One message the server cannot serve: the seven others are stored in the
// first sync (after a new connection where the server closed it), the
// error names it with the server's words; the next sync asks for it again,
// fails the same way and stores nothing twice.
TEST_F(EMStoreSyncOddServer, OneBadMessageNeverKeepsOlderMailOut) {
    struct Case {
        const char* mode;
        const char* reason;
    } cases[] = {{"bye", "BYE FETCH failed: Internal error occurred"},
                 {"no", "NO [SERVERBUG] Internal error occurred"},
                 {"cut", "收取这封邮件时连接两次中断"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        StartAfresh(k.mode);
        std::map<uint32_t, int> held = Inbox(1, 8);
        held.erase(15);
        SyncResult first = Sync();
        EXPECT_FALSE(first.ok);
        EXPECT_EQ(first.error, std::string("IMAP 有 1 封邮件未能收取，下次同步时再试 (UID 15: ") +
                                   k.reason + "): 本次应收 8 封，已完整收取并保存 7 封")
            << first.transcript;
        ExpectStore(held);
        SyncResult second = Sync();
        EXPECT_FALSE(second.ok);
        EXPECT_EQ(second.error, std::string("IMAP 有 1 封邮件未能收取，下次同步时再试 (UID 15: ") +
                                    k.reason + "): 本次应收 1 封，已完整收取并保存 0 封")
            << second.transcript;
        EXPECT_NE(second.transcript.find("UID FETCH 15 "), std::string::npos);
        ExpectStore(held);
    }
}

// A UIDVALIDITY reset on a server whose RFC822.SIZE is 12 bytes more than
// it sends: no size proves a pair, so the reset costs one download of the
// five stored messages, each known by its bytes and none stored twice; only
// the new one is added, and the next sync fetches nothing.
TEST_F(EMStoreSyncOddServer, UidValidityResetWithApproximateSizes) {
    Start("renumber");
    SyncResult first = Sync();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.added, 5);
    ExpectStore(Inbox(1, 5));
    SyncResult second = Sync();
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.added, 1) << second.transcript;
    EXPECT_NE(second.transcript.find("0 of 5 stored messages found again"), std::string::npos)
        << second.transcript;
    for (int uid = 101; uid <= 106; uid++)
        EXPECT_NE(
            second.transcript.find("UID FETCH " + std::to_string(uid) + " (UID FLAGS BODY.PEEK[])"),
            std::string::npos)
            << uid;
    ExpectStore({{101, 5}, {102, 3}, {103, 1}, {104, 6}, {105, 2}, {106, 4}});
    for (int32_t i = 0; i < S().messages.count; i++)
        EXPECT_EQ(S().messages.items[i].imapUidValidity, 78u);
    SyncResult third = Sync();
    EXPECT_TRUE(third.ok) << third.error;
    EXPECT_EQ(third.added, 0);
    EXPECT_EQ(third.transcript.find("BODY.PEEK[]"), std::string::npos) << third.transcript;
}

// Refusals before the inbox is open say what the server said; only a
// refusal of the credentials speaks of the password.
TEST_F(EMStoreSyncOddServer, RefusalsKeepTheServersWords) {
    struct Case {
        const char* mode;
        const char* error;
    } cases[] = {
        {"greeting-bye", "IMAP 服务器拒绝连接: Too many connections"},
        {"login-bye", "IMAP 登录被服务器拒绝 (BYE Too many connections from you)"},
        {"ok-bye", "IMAP SELECT INBOX 被拒绝: BYE Server shutting down"},
        {"login-limit", "IMAP 登录被服务器拒绝 ([LIMIT] Too many connections)"},
        {"login-unavailable", "IMAP 登录被服务器拒绝 ([UNAVAILABLE] Backend down)"},
        {"login-authfailed", "IMAP 登录失败 ([AUTHENTICATIONFAILED] Authentication failed)，"
                             "请检查邮箱密码或客户端授权码"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        StartAfresh(k.mode);
        SyncResult r = Sync();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, k.error) << r.transcript;
        ExpectStore({});
    }
}

} // namespace
