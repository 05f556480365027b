// A store whose files were lost or damaged keeps every message it can
// still find: a missing settings file leaves the index and the message
// files alone, and after a damaged index no message file is moved while
// the damaged copy is kept, so restoring it brings every body back.
#include "EMStoreFixture.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreKeepsMail = StoreTest;

const char* const kKeptIds[] = {"msg-3001", "msg-3002", "msg-3003"};

std::string KeptBody(const std::string& id) {
    return "the body of " + id;
}

std::string KeptEml(const std::string& id) {
    return "From: a@x.org\r\nTo: b@x.org\r\nSubject: " + id + "\r\n\r\n" + KeptBody(id) + "\r\n";
}

std::string AsideCopy(const std::string& root, const std::string& file) {
    std::vector<std::string> names = FilesStartingWith(root, file + ".broken-");
    return names.size() == 1 ? root + "/" + names[0] : "";
}

class KeepsMail : public EMStoreKeepsMail {
protected:
    // One account and three messages with their files; the first starred.
    void MakeStore() {
        AddAccount("acc-1", "a@x.org");
        for (const char* id : kKeptIds) {
            AddMessage(id, "acc-1");
            WriteFile(Path(std::string("eml/") + id + ".eml"), KeptEml(id));
        }
        S().messages.items[0].isStarred = true;
        ASSERT_TRUE(EMStore::Save());
    }

    // Every message of the store, found with its body from its file.
    void ExpectEveryBody() {
        ASSERT_EQ(S().messages.count, 3);
        for (const char* id : kKeptIds) {
            EMMessage m;
            ASSERT_TRUE(EMStore::FindMessage(id, &m)) << id;
            EXPECT_NE(Str(m.textBody).find(KeptBody(id)), std::string::npos) << id;
            EXPECT_EQ(ReadFile(Path(std::string("eml/") + id + ".eml")), KeptEml(id));
        }
        EXPECT_TRUE(S().messages.items[0].isStarred);
        EXPECT_TRUE(FilesStartingWith(Path("recovered"), "msg-").empty());
    }
};

TEST_F(KeepsMail, MissingSettingsLeaveTheIndexAndTheFiles) {
    MakeStore();
    EMStore::Shutdown();
    std::string index = Index();
    ASSERT_EQ(unlink(Path("ostrel_settings.json").c_str()), 0);
    for (int open = 1; open <= 2; open++) {
        SCOPED_TRACE(open);
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        EXPECT_EQ(S().accounts.count, 0);
        if (open == 1) { // the next holds what the bodies told
            EXPECT_EQ(Index(), index);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectEveryBody());
        EXPECT_EQ(Str(S().messages.items[0].accountId), "acc-1");
        EXPECT_TRUE(Exists(Path("ostrel_settings.json"))); // defaults, written afresh
        EMStore::Shutdown();
    }
    ASSERT_TRUE(EMStore::Init(root.c_str()));
}

// Damage, open, open again, put the set-aside files back, open.
TEST_F(KeepsMail, RestoredFilesFindEveryBody) {
    MakeStore();
    EMStore::Shutdown();
    std::string settings = Settings();
    WriteFile(Path("ostrel_settings.json"), "{damaged");
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(S().messages.count, 0);
    std::string settingsAside = AsideCopy(root, "ostrel_settings.json");
    std::string indexAside = AsideCopy(root, "mail_index.jsonl");
    ASSERT_FALSE(settingsAside.empty());
    ASSERT_FALSE(indexAside.empty());
    Restart();
    ZString report;
    EMStore::GetOpenReport(report);
    EXPECT_EQ(Str(report), "");
    EXPECT_FALSE(Exists(Path("recovered")));
    EMStore::Shutdown();

    // The settings repaired, the index put back as it was set aside.
    ASSERT_EQ(unlink(settingsAside.c_str()), 0);
    WriteFile(Path("ostrel_settings.json"), settings);
    ASSERT_EQ(rename(indexAside.c_str(), Path("mail_index.jsonl").c_str()), 0);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(S().accounts.count, 1);
    ExpectEveryBody();
}

// Files an earlier open moved to recovered/ go back once an index names
// them again; one eml/ holds already stays where it is.
TEST_F(KeepsMail, RecoveredFilesNamedAgainGoBack) {
    MakeStore();
    EMStore::Shutdown();
    ASSERT_EQ(mkdir(Path("recovered").c_str(), 0700), 0);
    for (const char* id : {"msg-3001", "msg-3002"})
        ASSERT_EQ(rename(Path(std::string("eml/") + id + ".eml").c_str(),
                         Path(std::string("recovered/") + id + ".eml").c_str()),
                  0);
    WriteFile(Path("recovered/msg-3003.eml"), "an older copy");
    WriteFile(Path("recovered/msg-4000.eml"), "named by nothing");
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(ReadFile(Path("recovered/msg-3003.eml")), "an older copy");
    EXPECT_EQ(ReadFile(Path("recovered/msg-4000.eml")), "named by nothing");
    ASSERT_EQ(unlink(Path("recovered/msg-3003.eml").c_str()), 0);
    ASSERT_EQ(unlink(Path("recovered/msg-4000.eml").c_str()), 0);
    ExpectEveryBody();
    ZString report, notices;
    EMStore::GetOpenReport(report);
    EMStore::GetOpenNotices(notices);
    EXPECT_EQ(Str(report), "recovered: 2 message files named by an index line again; moved "
                           "back to eml/");
    EXPECT_EQ(Str(notices),
              "2 messages kept aside in " + root + "/recovered are back in the message list.");
    // A new message never takes the id of a file kept aside.
    WriteFile(Path("recovered/msg-5001.eml"), "kept");
    S().nextSeq = 5000;
    ZString id;
    EMStore::NewId(id, "msg");
    EXPECT_EQ(Str(id), "msg-5002");
}

// Only an index that was there to load, with no damaged one kept aside,
// tells which message files are named.
TEST_F(KeepsMail, NoFileMovesAfterAFreshOrSetAsideIndex) {
    MakeStore();
    EMStore::Shutdown();
    WriteFile(Path("eml/msg-9001.eml"), KeptEml("msg-9001"));
    std::string index = Index();
    ASSERT_EQ(unlink(Path("mail_index.jsonl").c_str()), 0);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(S().messages.count, 0);
    EXPECT_FALSE(Exists(Path("recovered")));
    EMStore::Shutdown();

    WriteFile(Path("mail_index.jsonl.broken-1"), "kept by the user");
    WriteFile(Path("mail_index.jsonl"), index);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(S().messages.count, 3);
    EXPECT_TRUE(Exists(Path("eml/msg-9001.eml")));
    EMStore::Shutdown();

    ASSERT_EQ(unlink(Path("mail_index.jsonl.broken-1").c_str()), 0);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(ReadFile(Path("recovered/msg-9001.eml")), KeptEml("msg-9001"));
    ASSERT_EQ(unlink(Path("recovered/msg-9001.eml").c_str()), 0);
    ExpectEveryBody();
}

} // namespace
