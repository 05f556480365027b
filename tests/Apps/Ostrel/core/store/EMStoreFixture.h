// A store opened at a fresh temporary root for each test. The root's name
// does not start with the maker's name, so opening its settings never
// installs the crash reporter; the secret store keeps its key under a
// temporary XDG_DATA_HOME. Restart() is Shutdown then Init at the same root.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "EMStore.h"
#include "EMStoreBlock.h"
#include "ZTestText.h"

namespace emstoretest {

using ztest::Str;

ZString Z(const std::string& s);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names in the folder that start with the prefix, sorted.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix);
std::string MakeTempDir(const char* stem);
void RemoveTree(const std::string& path);
// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(const std::string& bytes);

// EMStore::SyncAccountNow of the account: the result, the error text and
// the answer's transcript.
struct SyncNowResult {
    bool ok = false;
    int32_t added = -1;
    std::string error, transcript;
};
SyncNowResult SyncNow(const std::string& accountId);

class StoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    void Restart();
    // Writes the files, then opens the store on them.
    void OpenWith(const std::string& settings, const std::string& index);
    std::string Path(const std::string& name) const { return root + "/" + name; }
    std::string Settings() const { return ReadFile(Path("ostrel_settings.json")); }
    std::string Index() const { return ReadFile(Path("mail_index.jsonl")); }
    EMStoreBlock& S() { return EMStoreState(); }

    // The index file is what a save writes for the table: saving again
    // leaves the file (its inode) alone.
    void ExpectIndexCurrent();

    // Records straight into the tables, as the later store operations add them.
    EMAccount& AddAccount(const std::string& id, const std::string& email);
    EMMessage& AddMessage(const std::string& id, const std::string& accountId,
                          const std::string& folderId = "INBOX");

    std::string root;
};

} // namespace emstoretest
