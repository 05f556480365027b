// Saves that die or fail halfway leave files that load whole.
#include "EMStoreFixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreDurability = StoreTest;

// Checks what is on disk after a save was killed or its writes were refused, and who may read it.
// One test kills a forked child that saves in a loop and then opens the folder it left; two others
// limit the file size so that writes fail, and compare the settings and the index with their
// earlier bytes. The 200-character subjects make the index much larger than that limit: 100
// messages need over 20000 bytes. The store's state belongs to the process, so the child changes
// only its own copy while sharing the files.
void AddMessages(int count) {
    for (int i = 0; i < count; i++) {
        EMMessage* m = EMStore::AppendMessage();
        ZString::Format(m->id, "msg-%d", 3000 + i);
        m->accountId = Z("acc-1");
        m->subject = Z(std::string(200, 's'));
    }
}

// Runs fn with writes limited to 1 KiB per file.
template <class Fn>
void WithSmallFileLimit(Fn fn) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. It has to be ignored
    // before the limit is set, so that the write returns an error instead.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down; the hard one stays, so an ordinary user can raise the soft
    // one again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fn();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
}

TEST_F(EMStoreDurability, KilledWhileSavingLeavesWholeFiles) {
    AddAccount("acc-1", "a@x.org");
    AddMessages(3000);
    ASSERT_TRUE(EMStore::Save());
    std::string marker = Path("saves");
    pid_t pid = fork();
    if (pid == 0) {
        // The loop has no end, so the child never runs on into the rest of the test; only the kill
        // stops it.
        for (int round = 0;; round++) {
            EMStoreBlock& s = EMStoreState();
            // Each round flips every read flag and renames the account, so the messages and the
            // settings both differ from the save before.
            for (int i = 0; i < s.messages.count; i++)
                s.messages.items[i].isRead = (i + round) % 2 == 0;
            ZString::Format(s.accounts.items[0].displayName, "round %d", round);
            EMStore::Save();
            // Rounds count from 0, so the marker appears after four saves.
            if (round == 3) WriteFile(marker, "3");
        }
    }
    // Let a few saves finish (slow machines take a while), then stop it mid-loop.
    for (int waited = 0; waited < 20000 && !Exists(marker); waited += 10)
        usleep(10000);
    // Moves the kill away from the moment the marker was written, into one of the later rounds.
    usleep(150000);
    kill(pid, SIGKILL);
    // The child must be gone before the folder is opened, or it could still be writing while the
    // files are read.
    waitpid(pid, nullptr, 0);
    // Open again without saving first: what the child left must load whole.
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    ZString report;
    EMStore::GetOpenReport(report);
    EXPECT_TRUE(report.IsEmpty()) << Str(report);
    EXPECT_EQ(S().accounts.count, 1);
    EXPECT_EQ(S().messages.count, 3000);
}

// A write that fails (file size limit) reports false and leaves the old
// files; the next save writes them.
TEST_F(EMStoreDurability, FailedWriteKeepsTheOldFilesAndIsRetried) {
    AddAccount("acc-1", "a@x.org");
    AddMessages(100);
    ASSERT_TRUE(EMStore::Save());
    std::string settings = Settings(), index = Index();
    S().messages.items[0].isStarred = true;
    // The star changes the index and the name the settings; 5000 characters also push the settings
    // past the 1024-byte limit.
    S().accounts.items[0].displayName = Z(std::string(5000, 'n'));

    ZString error;
    bool saved1 = true;
    WithSmallFileLimit([&] { saved1 = EMStore::Save(&error); });
    EXPECT_FALSE(saved1);
    // One error text names both files, so a failed index must not keep the settings from being
    // tried.
    EXPECT_NE(Str(error).find("index: write failed"), std::string::npos) << Str(error);
    EXPECT_NE(Str(error).find("settings: write failed"), std::string::npos) << Str(error);
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(Index(), index);
    // Nothing was changed since the failure, so the store must still know that both files are
    // unsaved.
    ASSERT_TRUE(EMStore::Save(&error)) << Str(error);
    EXPECT_NE(Settings(), settings);
    EXPECT_NE(Index(), index);
    Restart();
    EXPECT_TRUE(S().messages.items[0].isStarred);
}

TEST_F(EMStoreDurability, StartUpThatCannotSaveSaysSo) {
    // The store is closed before its settings file is replaced, so the next Init reads the text
    // put there.
    EMStore::Shutdown();
    // Blanks make the file differ from what a save writes, so the start writes it.
    std::string settings =
        "{ \"lang\" : \"en\", \"padding\" : \"" + std::string(2000, 'p') + "\" }";
    WriteFile(Path("ostrel_settings.json"), settings);
    bool opened = false;
    WithSmallFileLimit([&] { opened = EMStore::Init(root.c_str()); });
    // A failed save does not keep the store from opening; it shows only in the report.
    EXPECT_TRUE(opened);
    ZString report;
    EMStore::GetOpenReport(report);
    EXPECT_NE(Str(report).find("saving failed: settings: write failed"), std::string::npos)
        << Str(report);
    EXPECT_EQ(Settings(), settings);
}

TEST_F(EMStoreDurability, FilesAndFoldersArePrivate) {
    struct stat st;
    // The empty entry is the store's root folder itself.
    for (const char* dir : {"", "/eml", "/attachments", "/secrets"}) {
        ASSERT_EQ(stat((root + dir).c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    for (const char* file : {"ostrel_settings.json", "mail_index.jsonl"}) {
        ASSERT_EQ(stat(Path(file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    AddAccount("acc-1", "a@x.org");
    EMMessage& m = AddMessage("msg-2001", "acc-1");
    m.textBody = Z("x");
    ASSERT_TRUE(EMStore::WriteMessageEml(m));
    ASSERT_EQ(stat(Path("eml/msg-2001.eml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(EMStore::WriteFilePlain(Path("attachments/a.bin").c_str(), "abc", 3));
    ASSERT_EQ(stat(Path("attachments/a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(Path("attachments/a.bin")), "abc");
    // No bytes, no path and no data are each refused.
    EXPECT_FALSE(EMStore::WriteFilePlain(Path("attachments/b.bin").c_str(), "abc", 0));
    EXPECT_FALSE(EMStore::WriteFilePlain("", "abc", 3));
    EXPECT_FALSE(EMStore::WriteFilePlain(Path("attachments/c.bin").c_str(), nullptr, 3));
}

} // namespace
