// Whole syncs from the store: demo accounts through the in-process IMAP and
// POP3 servers (the generated message arrives unread, with its file and
// the page's JSON), refusals and a failed job (the account's last result).
#include "EMDemoValues.h"
#include "EMMailFixture.h"
#include "EMMailReader.h"
#include "EMStoreLimits.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

using EMStoreSyncNow = StoreTest;

TEST_F(EMStoreSyncNow, DemoAccountsOverImapAndPop3) {
    struct Case {
        const char* id;
        int32_t proto;
        const char* host;
        const char* protocol;
    } cases[] = {{"acc-work", kEMRecvImap, kEMDemoImapHost, "IMAP4rev1"},
                 {"acc-pop3", kEMRecvPop3, kEMDemoPop3Host, "POP3"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EMAccount& a = AddAccount(k.id, kEMDemoSender);
        a.displayName = Z("Dev Team");
        a.recvProto = k.proto;
        a.recvHost = Z(k.host);
        a.passwordOrToken = Z("Demo-Pass-123");
        int32_t before = S().messages.count;
        int32_t added = -1;
        ZString json, error;
        ASSERT_TRUE(EMStore::SyncAccountNow(k.id, &added, &json, &error)) << Str(error);
        EXPECT_EQ(added, 1);
        ASSERT_EQ(S().messages.count, before + 1);
        const EMMessage& m = S().messages.items[before];
        EXPECT_FALSE(m.isRead);
        EXPECT_EQ(Str(m.accountId), k.id);
        EXPECT_NE(Str(m.subject).find(std::string(k.host) + " (" + k.protocol + ")"),
                  std::string::npos);
        nlohmann::json page = nlohmann::json::parse(Str(json));
        EXPECT_EQ(page["ok"], true);
        EXPECT_EQ(page["newMailCount"], 1);
        EXPECT_EQ(page["protocol"], k.protocol);
        EXPECT_EQ(page["host"], k.host);
        EXPECT_EQ(Str(S().accounts.items[S().accounts.count - 1].lastStatus), page["summary"]);
        nlohmann::json mail = ReadMail({ReadFile(Path("eml/" + Str(m.id) + ".eml"))});
        EXPECT_EQ(mail[0]["defects"], 0);
        EXPECT_EQ(mail[0]["from"], "邮件服务系统 <postmaster@" + std::string(k.host) + ">");
        EXPECT_EQ(S().contacts.count, 0); // demo mail harvests nobody
    }
}

// The demo accounts are never read back: the next start removes the files
// of their simulated mail and says nothing of it.
TEST_F(EMStoreSyncNow, DemoMailLeavesNoFileBehind) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    ZString error;
    for (const char* id : {"acc-work", "acc-pop3"})
        ASSERT_TRUE(EMStore::SyncAccountNow(id, nullptr, nullptr, &error)) << Str(error);
    ASSERT_TRUE(EMStore::RespondToInvite("msg-1003", "ACCEPTED", nullptr));
    ASSERT_EQ(FilesStartingWith(Path("eml"), "msg-").size(), 2u);
    Restart();
    ZString report;
    EMStore::GetOpenReport(report);
    EXPECT_EQ(Str(report), "");
    EXPECT_TRUE(FilesStartingWith(Path("eml"), "msg-").empty());
    EXPECT_FALSE(Exists(Path("recovered")));
    EXPECT_EQ(Index(), "");
}

TEST_F(EMStoreSyncNow, RefusalsAndFailedJobs) {
    ZString error;
    for (const char* id : {"", "acc-9"}) {
        EXPECT_FALSE(EMStore::SyncAccountNow(id, nullptr, nullptr, &error));
        EXPECT_EQ(Str(error), "Account not found");
    }
    EXPECT_EQ(S().protoTraces.count, 0);
    EMAccount& a = AddAccount("acc-2001", "me@mail.test");
    a.passwordOrToken = Z("pw");
    a.lastStatus = Z("before");
    ASSERT_TRUE(EMStore::Save());
    int32_t added = -1;
    EXPECT_FALSE(EMStore::SyncAccountNow("acc-2001", &added, nullptr, &error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(added, 0);
    EXPECT_EQ(S().protoTraces.count, 1);
    // The failure is the account's last result, kept in the settings: an
    // earlier status must not read as this sync's.
    const EMAccount& stored = S().accounts.items[0];
    EXPECT_EQ(Str(stored.lastStatus), "同步失败：" + Str(error));
    EXPECT_GT(stored.lastSyncSec, 0);
    EXPECT_NE(Settings().find("同步失败："), std::string::npos);
    Restart();
    EXPECT_EQ(Str(S().accounts.items[0].lastStatus), "同步失败：" + Str(error));
}

// Mail that does not fit in a full store stays on the server: the sync says
// so and fails, where it used to report success with nothing new.
TEST_F(EMStoreSyncNow, FullStoreIsAFailedSync) {
    EMAccount& a = AddAccount("acc-work", kEMDemoSender);
    a.recvProto = kEMRecvImap;
    a.recvHost = Z(kEMDemoImapHost);
    a.passwordOrToken = Z("Demo-Pass-123");
    ASSERT_TRUE(EMStore::ReserveMessages(kEMMaxMessages));
    while (S().messages.count < kEMMaxMessages)
        AddMessage("msg-f" + std::to_string(S().messages.count), "acc-work");
    int32_t added = -1;
    ZString json, error;
    EXPECT_FALSE(EMStore::SyncAccountNow("acc-work", &added, &json, &error));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(Str(error), "新邮件未能全部保存，其余留在服务器上，下次同步再试：Message store full");
    EXPECT_EQ(Str(json), "");
    EXPECT_EQ(Str(S().accounts.items[0].lastStatus), "同步失败：" + Str(error));
}

} // namespace
