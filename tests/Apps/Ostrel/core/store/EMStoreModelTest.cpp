// Reset, ids, demo ids, folder counters, getters and secret paths.
#include "EMStoreFixture.h"

namespace {

using namespace emstoretest;
using EMStoreModel = StoreTest;

// Compares the built-in records by position, so their sequence in the tables is part of the check,
// along with ids, names and roles.
TEST_F(EMStoreModel, ResetSeedsTheBuiltInRecords) {
    EXPECT_EQ(S().folders.count, 8);
    EXPECT_EQ(S().tags.count, 4);
    EXPECT_EQ(S().templates.count, 1);
    struct Row {
        const char* id;
        const char* name;
        const char* role;
        int32_t order;
    };
    // The order values go up in tens, in step with the table position.
    const Row rows[] = {{"INBOX", "收件箱", "inbox", 10},   {"STARRED", "星标邮件", "starred", 20},
                        {"TODO", "待办跟进", "todo", 30},   {"SENT", "已发送", "sent", 40},
                        {"DRAFTS", "草稿箱", "drafts", 50}, {"ARCHIVE", "归档邮件", "archive", 60},
                        {"SPAM", "垃圾邮件", "spam", 70},   {"TRASH", "已删除", "trash", 80}};
    for (int i = 0; i < 8; i++) {
        const EMFolder& f = S().folders.items[i];
        EXPECT_EQ(Str(f.id), rows[i].id);
        EXPECT_EQ(Str(f.name), rows[i].name);
        EXPECT_EQ(Str(f.role), rows[i].role);
        EXPECT_EQ(f.order, rows[i].order);
        // Built-in folders carry "*" where an account id would stand.
        EXPECT_EQ(Str(f.accountId), "*");
    }
    EXPECT_EQ(Str(S().tags.items[3].id), "tag-vip");
    EXPECT_EQ(Str(S().tags.items[3].name), "VIP 往来");
    const EMTemplate& t = S().templates.items[0];
    EXPECT_EQ(Str(t.id), "tpl-none");
    EXPECT_EQ(Str(t.htmlBodyTpl), "{{BODY}}");
    EXPECT_EQ(Str(t.category), "stationery");
}

// The prefix is just text put before the number. acc and ct draw on the same counter, so 2001 is
// followed by 2002 for another kind, and by 2003 after the restart. Other tests rely on the first
// id of a new store ending in 2001.
TEST_F(EMStoreModel, OneCounterNamesEveryKind) {
    ZString a, b;
    EMStore::NewId(a, "acc");
    EMStore::NewId(b, "ct");
    EXPECT_EQ(Str(a), "acc-2001");
    EXPECT_EQ(Str(b), "ct-2002");
    Restart(); // the counter was saved with the store
    EMStore::NewId(a, "msg");
    EXPECT_EQ(Str(a), "msg-2003");
}

// A stored 150 is too low and gives 2001, as in a new store. A stored 4242.9 is above that floor
// and gives 4243, so a fraction in the file does no harm and the count carries on from there.
TEST_F(EMStoreModel, SmallStoredCounterIsRaised) {
    OpenWith("{\"nextSeq\":150}", "");
    ZString id;
    EMStore::NewId(id, "tag");
    EXPECT_EQ(Str(id), "tag-2001");
    OpenWith("{\"nextSeq\":4242.9}", "");
    EMStore::NewId(id, "tag");
    EXPECT_EQ(Str(id), "tag-4243");
}

// Needs no open store, hence TEST without the fixture. For ct-, ev- and rule- the cases accept one
// digit or nothing after the prefix and refuse longer endings such as ct-10. The folder ids must
// match in full, so fld-arch2 is refused.
TEST(EMStoreIds, DemoRecordIds) {
    struct Case {
        const char* id;
        bool demo;
    };
    const Case cases[] = {{"ct-9", true},         {"ev-1", true},       {"rule-7", true},
                          {"ct-10", false},       {"rule-vip", false},  {"ev-101", false},
                          {"fld-arch", true},     {"fld-arch2", false}, {"fld-finance", true},
                          {"fld-security", true}, {"ct-", true},        {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(EMStore::IsDemoRecordId(c.id), c.demo) << c.id;
    EXPECT_FALSE(EMStore::IsDemoRecordId(nullptr));
    EXPECT_TRUE(EMStore::IsDemoMessageId("msg-1001"));
    EXPECT_FALSE(EMStore::IsDemoMessageId("msg-10000"));
    // The first number NewId hands out, so a user's own message must not be taken for a demo one.
    EXPECT_FALSE(EMStore::IsDemoMessageId("msg-2001"));
    EXPECT_TRUE(EMStore::IsDemoAccountId("acc-pop3"));
    EXPECT_FALSE(EMStore::IsDemoAccountId("acc-pop"));
}

// Turns ids into file names by dropping what is not a plain letter, digit, underscore or hyphen.
// An id with nothing left, like the one with dots, slashes and an accented letter, falls back to
// "default", as null does. Slashes and dots are gone, so the name cannot lead out of the secrets
// folder.
TEST_F(EMStoreModel, FileNamesFromIds) {
    ZString path;
    EMStore::SecretPath(path, "acc-2001");
    EXPECT_EQ(Str(path), root + "/secrets/acc-2001.sec");
    EMStore::ProxySecretPath(path, "../é$/");
    EXPECT_EQ(Str(path), root + "/secrets/default.proxy.sec");
    EMStore::SecretPath(path, nullptr);
    EXPECT_EQ(Str(path), root + "/secrets/default.sec");
    ZString safe;
    EMStore::SafeIdForFile(safe, std::string(200, 'a').c_str(), "msg");
    // 200 characters are cut to 96, which bounds the length of the file name.
    EXPECT_EQ(safe.Length(), 96);
    EMStore::SafeIdForFile(safe, "m/s..g_1-2", "msg");
    EXPECT_EQ(Str(safe), "msg_1-2");
}

TEST_F(EMStoreModel, FolderCounters) {
    AddAccount("acc-1", "a@example.com");
    struct Msg {
        const char* folder;
        bool read, starred, todo;
    };
    const Msg msgs[] = {{"INBOX", false, false, false}, {"INBOX", true, true, false},
                        {"INBOX", false, false, true},  {"TRASH", false, true, true},
                        {"SPAM", true, true, false},    {"fld-x", false, false, false}};
    int n = 0;
    for (const Msg& m : msgs) {
        EMMessage& r = AddMessage("msg-" + std::to_string(++n), "acc-1", m.folder);
        r.isRead = m.read;
        r.isStarred = m.starred;
        r.isTodo = m.todo;
    }
    EMFolder* custom = EMStore::AppendFolder();
    custom->id = Z("fld-x");
    // The counts are stored in the folder records, so this must run after the messages and the
    // custom folder are in place.
    EMStore::RecountFolders();
    // Returns total and unread. The (-1, -1) for an unknown id cannot equal a real count, so a
    // missing folder fails the check.
    auto counts = [&](const char* id) {
        for (int i = 0; i < S().folders.count; i++)
            if (Str(S().folders.items[i].id) == id)
                return std::make_pair(S().folders.items[i].totalCount,
                                      S().folders.items[i].unreadCount);
        return std::make_pair(-1, -1);
    };
    // Messages 1, 2 and 3, of which the second is read.
    EXPECT_EQ(counts("INBOX"), std::make_pair(3, 2));
    // Message 2 alone, and it is read, hence 1 and 0.
    EXPECT_EQ(counts("STARRED"), std::make_pair(1, 0)); // not the ones in Trash or Spam
    EXPECT_EQ(counts("TODO"), std::make_pair(1, 1));    // not the one in Trash
    EXPECT_EQ(counts("TRASH"), std::make_pair(1, 1));
    EXPECT_EQ(counts("SPAM"), std::make_pair(1, 0));
    EXPECT_EQ(counts("fld-x"), std::make_pair(1, 1));
    EXPECT_EQ(counts("SENT"), std::make_pair(0, 0));
}

TEST_F(EMStoreModel, Getters) {
    EMAccount& a = AddAccount("acc-1", "a@example.com");
    a.passwordOrToken = Z("pw");
    EMAccount copy;
    EXPECT_TRUE(EMStore::FindAccount("acc-1", &copy));
    EXPECT_EQ(Str(copy.passwordOrToken), "pw");
    // A null target turns the lookup into a test for existence. GetAccountAt below differs: with a
    // null target it fails even for a valid index.
    EXPECT_TRUE(EMStore::FindAccount("acc-1", nullptr));
    EXPECT_FALSE(EMStore::FindAccount("acc-", nullptr));
    EXPECT_FALSE(EMStore::FindAccount("", nullptr));
    EXPECT_TRUE(EMStore::GetAccountAt(0, &copy));
    // The count itself is one past the last valid index.
    EXPECT_FALSE(EMStore::GetAccountAt(EMStore::GetAccountCount(), &copy));
    EXPECT_FALSE(EMStore::GetAccountAt(0, nullptr));
    EMContact c;
    EXPECT_FALSE(EMStore::GetContactAt(0, &c));
    ZString dir;
    EMStore::GetEmlExportDir(dir);
    EXPECT_EQ(Str(dir), root + "/exports");
    EMStore::GetMessageFileDir(dir);
    EXPECT_EQ(Str(dir), root + "/eml");
    EMStore::GetAttachmentCacheDir(dir);
    EXPECT_EQ(Str(dir), root + "/attachments");
    EMStore::GetDataRootDir(dir);
    EXPECT_EQ(Str(dir), root);
}

} // namespace
