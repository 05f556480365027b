// Files that exist but do not load whole are moved aside untouched, the
// store starts with what could be read, and the open report says so.
#include "EMStoreFixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreBrokenFiles = StoreTest;

// The smallest settings that load: flat keys numbered from 0, so AccountsJson(1) holds just acc-0.
std::string AccountsJson(int count) {
    std::string s = "{\"userAccountCount\":" + std::to_string(count);
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        s += ",\"acc." + n + ".id\":\"acc-" + n + "\",\"acc." + n + ".email\":\"u" + n + "@x.org\"";
    }
    return s + "}";
}

// One JSON object per line, with ids from msg-3000 up. Every message belongs to acc-0, the account
// that AccountsJson(1) provides.
std::string IndexLines(int count) {
    std::string s;
    for (int i = 0; i < count; i++)
        s += "{\"id\":\"msg-" + std::to_string(3000 + i) + "\",\"accountId\":\"acc-0\"}\n";
    return s;
}

// How a test case puts the damaged file in place.
enum class Damage { kText, kSparse, kFolder };

// One damaged file and what the store must still hold afterwards. The file that is not damaged
// starts with good content.
struct BrokenCase {
    const char* name;
    bool settingsFile; // which file is damaged
    Damage damage;
    std::string content; // kText: the bytes; kSparse: unused
    uint64_t sparseSize;
    int32_t accounts; // what the store starts with
    int32_t messages;
};

// Returns an empty string unless exactly one file was set aside, so a second copy fails the test
// just as a missing one does.
std::string SetAsideName(const std::string& root, const std::string& file) {
    std::vector<std::string> names = FilesStartingWith(root, file + ".broken-");
    return names.size() == 1 ? root + "/" + names[0] : "";
}

TEST_F(EMStoreBrokenFiles, SetAsideWholeAndReported) {
    std::string goodSettings = AccountsJson(1);
    std::string goodIndex = IndexLines(3);
    // The large files are one byte over 64 MiB and 512 MiB. Cutting nine bytes off the index
    // breaks only its third line, so two messages load. With 33 accounts the first 32 are kept and
    // the index is still read, which gives three messages although both files are moved aside.
    const BrokenCase cases[] = {
        {"settings not JSON", true, Damage::kText, "not json at all", 0, 0, 0},
        {"settings truncated", true, Damage::kText, goodSettings.substr(0, goodSettings.size() / 2),
         0, 0, 0},
        {"settings empty", true, Damage::kText, "", 0, 0, 0},
        {"settings too large", true, Damage::kSparse, "", (64ull << 20) + 1, 0, 0},
        {"settings unreadable", true, Damage::kFolder, "", 0, 0, 0},
        {"settings over a limit", true, Damage::kText, AccountsJson(33), 0, 32, 3},
        {"index not JSON", false, Damage::kText, "garbage\n", 0, 1, 0},
        {"index truncated", false, Damage::kText, goodIndex.substr(0, goodIndex.size() - 9), 0, 1,
         2},
        {"index too large", false, Damage::kSparse, "", (512ull << 20) + 1, 1, 0},
        {"index unreadable", false, Damage::kFolder, "", 0, 1, 0},
        {"index over the limit", false, Damage::kText, IndexLines(50001), 0, 1, 50000},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is closed before its folder is removed, and each case then starts from an
        // empty root.
        EMStore::Shutdown();
        RemoveTree(root);
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        std::string damaged = Path(c.settingsFile ? "ostrel_settings.json" : "mail_index.jsonl");
        WriteFile(Path("ostrel_settings.json"), goodSettings);
        WriteFile(Path("mail_index.jsonl"), goodIndex);
        // Both good files are written first and the one to damage is removed again, because mkdir
        // below would fail on an existing name.
        unlink(damaged.c_str());
        if (c.damage == Damage::kText) WriteFile(damaged, c.content);
        if (c.damage == Damage::kSparse) {
            WriteFile(damaged, "{");
            // Extends the one-byte file to its full size without writing the bytes, so that even
            // the case over 512 MiB is quick to set up.
            ASSERT_EQ(truncate(damaged.c_str(), off_t(c.sparseSize)), 0);
        }
        if (c.damage == Damage::kFolder) {
            ASSERT_EQ(mkdir(damaged.c_str(), 0700), 0);
        }

        // Init succeeds even though a file is damaged; only the report tells of it.
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        EXPECT_EQ(S().accounts.count, c.accounts);
        EXPECT_EQ(S().messages.count, c.messages);
        std::string file = c.settingsFile ? "ostrel_settings.json" : "mail_index.jsonl";
        std::string aside = SetAsideName(root, file);
        ASSERT_FALSE(aside.empty());
        if (c.damage == Damage::kText) {
            EXPECT_EQ(ReadFile(aside), c.content);
        }
        if (c.damage == Damage::kFolder) {
            // A path ending in "/." resolves only for a folder, so the folder itself must have
            // been moved.
            EXPECT_TRUE(Exists(aside + "/."));
        }
        struct stat st;
        if (c.damage == Damage::kSparse) {
            ASSERT_EQ(stat(aside.c_str(), &st), 0);
            EXPECT_EQ(uint64_t(st.st_size), c.sparseSize);
        }
        // A damaged settings file takes the index with it; a damaged index goes alone.
        std::string indexAside = SetAsideName(root, "mail_index.jsonl");
        // The index was good, and its copy must hold the same bytes.
        if (c.settingsFile) {
            EXPECT_EQ(ReadFile(indexAside), goodIndex);
        }
        if (!c.settingsFile) {
            EXPECT_TRUE(SetAsideName(root, "ostrel_settings.json").empty());
        }
        // The report must name both the damaged file and the place it went to, so a user can find
        // the data again.
        ZString report;
        EMStore::GetOpenReport(report);
        EXPECT_NE(Str(report).find(file + ": "), std::string::npos) << Str(report);
        EXPECT_NE(Str(report).find("moved aside to " + file + ".broken-"), std::string::npos);
        // Fresh files were written in their place and load whole.
        ASSERT_EQ(stat(damaged.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The second start must find nothing to report and the same counts. For the settings over
        // the limit this means that the 32 accounts that were kept had been saved.
        Restart();
        EMStore::GetOpenReport(report);
        EXPECT_TRUE(report.IsEmpty()) << Str(report);
        EXPECT_EQ(S().accounts.count, c.accounts);
        EXPECT_EQ(S().messages.count, c.messages);
    }
}

} // namespace
