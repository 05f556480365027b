/*
 * Opens the mail store on a throwaway folder for each test and gives the tests plain-string access
 * to its files. SetUp makes the folder and opens the store there; TearDown closes the store before
 * deleting it. In between, a test adds records straight to the tables, or closes the store,
 * changes its files and opens it again at the same root.
 */
#include "EMStoreFixture.h"

#include "EMStoreSync.h"
#include "ZSha256.h"
#include "ZTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace emstoretest {

ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

std::string Sha256Hex(const std::string& bytes) {
    uint8_t digest[32];
    ZSha256::Hash(bytes.data(), int32_t(bytes.size()), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

SyncNowResult SyncNow(const std::string& accountId) {
    SyncNowResult r;
    ZString json, error;
    r.ok = EMStore::SyncAccountNow(accountId.c_str(), &r.added, &json, &error);
    r.error = Str(error);
    if (!json.IsEmpty()) r.transcript = nlohmann::json::parse(Str(json)).value("transcript", "");
    return r;
}

std::string ReadFile(const std::string& path) {
    std::string out;
    ztest::ReadFile(path, &out);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // ASSERT_NE returns from this function alone, so a caller carries on after a failed open.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool Exists(const std::string& path) {
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeTempDir(const char* stem) {
    std::string tmpl = std::string("/tmp/") + stem + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

void RemoveTree(const std::string& path) {
    // A failed MakeTempDir leaves an empty root, and TearDown still runs then; the length check
    // also refuses "/tmp/" itself, which has five characters.
    if (path.size() < 6 || path.rfind("/tmp/", 0) != 0) return;
    int code = 0;
    ztest::RunCommand("rm -rf '" + path + "'", "", &code);
}

void StoreTest::SetUpTestSuite() {
    // The static makes one key folder serve every suite in the process.
    static std::string keyHome = MakeTempDir("ostrel-store-keys");
    setenv("XDG_DATA_HOME", keyHome.c_str(), 1);
}

void StoreTest::SetUp() {
    root = MakeTempDir("ostrel-store");
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(EMStore::Init(root.c_str()));
}

void StoreTest::TearDown() {
    EMStore::Shutdown();
    RemoveTree(root);
}

void StoreTest::Restart() {
    EMStore::Shutdown();
    ASSERT_TRUE(EMStore::Init(root.c_str()));
}

void StoreTest::OpenWith(const std::string& settings, const std::string& index) {
    // Closing first keeps the old store from writing over the files placed here.
    EMStore::Shutdown();
    WriteFile(Path("ostrel_settings.json"), settings);
    WriteFile(Path("mail_index.jsonl"), index);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
}

void StoreTest::ExpectIndexCurrent() {
    // The check relies on a rewrite putting a new file at the path, since writing in place would
    // keep the inode.
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(Path("mail_index.jsonl").c_str(), &before), 0);
    ASSERT_TRUE(EMStore::Save());
    ASSERT_EQ(stat(Path("mail_index.jsonl").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the index was rewritten";
}

EMAccount& StoreTest::AddAccount(const std::string& id, const std::string& email) {
    EMAccount* a = EMStore::AppendAccount();
    // Fatal assertions need a void function, so this one can only EXPECT.
    EXPECT_NE(a, nullptr);
    a->id = Z(id);
    a->email = Z(email);
    return *a;
}

EMMessage& StoreTest::AddMessage(const std::string& id, const std::string& accountId,
                                 const std::string& folderId) {
    EMMessage* m = EMStore::AppendMessage();
    EXPECT_NE(m, nullptr);
    m->id = Z(id);
    m->accountId = Z(accountId);
    m->folderId = Z(folderId);
    m->threadId = Z("thr-" + id);
    return *m;
}

} // namespace emstoretest
