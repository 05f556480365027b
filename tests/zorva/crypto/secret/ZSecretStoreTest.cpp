// Secret files under a private per-test key folder ($XDG_DATA_HOME).
#include "ZSecretStore.h"
#include "ZDpapi.h"
#include "ZTestSupport.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own root folder and points XDG_DATA_HOME into it before the store is used.
// The master key is then created there, apart from the user's own, and goes away with the folder.
class ZSecretStoreTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zsecret-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        setenv("XDG_DATA_HOME", (m_root + "/xdg").c_str(), 1);
        mkdir((m_root + "/xdg").c_str(), 0700);
        mkdir((m_root + "/mail").c_str(), 0700);
    }
    void TearDown() override {
        int code;
        ztest::RunCommand("rm -rf '" + m_root + "'", "", &code);
    }
    std::string Mail(const char* name) const { return m_root + "/mail/" + name; }
    std::string KeyFile() const { return m_root + "/xdg/Brenlow/.keys/master.key"; }
    // Keeps the nine permission bits. A missing file gives -1, which matches no mode, so a
    // comparison with 0600 also proves that the file exists.
    static int Mode(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    // "wb" empties an existing file but keeps its mode, so a key overwritten this way stays 0600.
    // A file created here gets the default mode instead.
    static void WriteFile(const std::string& path, const std::string& data) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    std::string m_root;
};

} // namespace

TEST_F(ZSecretStoreTest, RoundTripWithPrivateKeyFile) {
    std::string path = Mail("acct-1.secret");
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), "p\xc3\xa4ssword 密码"));
    EXPECT_FALSE(ztest::FileExists(path + ".tmp"));
    EXPECT_EQ(Mode(KeyFile()), 0600);
    EXPECT_EQ(Mode(m_root + "/xdg/Brenlow/.keys"), 0700);
    ZString out;
    ASSERT_TRUE(ZSecretStore::Load(path.c_str(), out));
    EXPECT_STREQ(out.CStr(), "p\xc3\xa4ssword 密码");
    std::string blob;
    ASSERT_TRUE(ztest::ReadFile(path, &blob));
    // The length counts bytes, not characters: 1 + 2 + 6 + 1 + 6 = 16 in UTF-8.
    EXPECT_EQ(blob.size(), strlen("p\xc3\xa4ssword 密码") + size_t(ZDpapi::kOverhead));
    EXPECT_TRUE(ZSecretStore::IsAvailable());
}

// Pins the file layout with an independent reader: a 5-byte header, a 12-byte nonce, then the
// ciphertext with its tag. The header is also passed as associated data, so changing it makes the
// opening fail.
TEST_F(ZSecretStoreTest, BlobOpensWithPythonAesGcm) {
    std::string path = Mail("acct-2.secret");
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), "hunter2"));
    const char* script = R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key_path, blob_path = sys.stdin.read().split()
key = open(key_path, 'rb').read()
blob = open(blob_path, 'rb').read()
assert blob[:5] == b'ZDPB\x01'
print(AESGCM(key).decrypt(blob[5:17], blob[17:], blob[:5]).decode())
)";
    int code = -1;
    // The script splits its input at white space, which works because neither path contains any.
    std::string out = ztest::RunPython(script, KeyFile() + " " + path, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "hunter2\n");
}

// Text from 1 to 65536 bytes can be saved. An empty or longer one is refused before a target or
// temporary file is left on disk.
TEST_F(ZSecretStoreTest, SizeBoundaries) {
    std::string path = Mail("a.secret");
    EXPECT_FALSE(ZSecretStore::Save(path.c_str(), ""));
    std::string big(65537, 'x');
    EXPECT_FALSE(ZSecretStore::Save(path.c_str(), big.c_str()));
    EXPECT_FALSE(ztest::FileExists(path));
    EXPECT_FALSE(ztest::FileExists(path + ".tmp"));
    big.pop_back();
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), big.c_str()));
    ZString out;
    ASSERT_TRUE(ZSecretStore::Load(path.c_str(), out));
    EXPECT_EQ(out.Length(), 65536);

    ZString kept = ZString::FromCString("kept");
    WriteFile(Mail("empty"), "");
    EXPECT_FALSE(ZSecretStore::Load(Mail("empty").c_str(), kept));
    std::string blob;
    ASSERT_TRUE(ztest::ReadFile(path, &blob));
    // Pads a good blob to 0x11000 + 1 = 69633 bytes. The longest one Save makes is 65536 + 5 + 12
    // + 16 = 65569, so this is well past any real file.
    WriteFile(Mail("long"), blob + std::string(size_t(0x11000 + 1) - blob.size(), '\0'));
    EXPECT_FALSE(ZSecretStore::Load(Mail("long").c_str(), kept));
    EXPECT_FALSE(ZSecretStore::Load(Mail("missing").c_str(), kept));
    EXPECT_FALSE(ZSecretStore::Load("", kept));
    // One check covers the four failed loads above: none of them may touch the caller's string.
    EXPECT_STREQ(kept.CStr(), "kept");
}

TEST_F(ZSecretStoreTest, ForeignOrDamagedBlobsReadAsNoSecret) {
    std::string path = Mail("b.secret");
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), "secret"));
    std::string blob;
    ASSERT_TRUE(ztest::ReadFile(path, &blob));
    ZString kept = ZString::FromCString("kept");
    // The blob is 6 + 33 = 39 bytes. Offsets 0 and 4 lie in the header, 6 in the nonce, and 32 and
    // 38 in the tag.
    for (size_t i : {size_t(0), size_t(4), size_t(6), blob.size() - 7, blob.size() - 1}) {
        std::string damaged = blob;
        // Flipping a bit changes the byte whatever it held, which a fixed replacement would not
        // guarantee.
        damaged[i] = char(damaged[i] ^ 1);
        WriteFile(Mail("damaged"), damaged);
        EXPECT_FALSE(ZSecretStore::Load(Mail("damaged").c_str(), kept)) << i;
    }
    // A NUL inside the sealed text is refused after opening.
    ZBytes withNul;
    const uint8_t raw[] = {'a', 0, 'b'};
    // Sealed directly, because Save takes a C string and would end the text at the NUL.
    ASSERT_TRUE(ZDpapi::Protect(raw, 3, nullptr, &withNul));
    WriteFile(Mail("nul"),
              std::string(reinterpret_cast<const char*>(withNul.Data()), size_t(withNul.Size())));
    EXPECT_FALSE(ZSecretStore::Load(Mail("nul").c_str(), kept));
    // Another key: the blob no longer opens.
    WriteFile(KeyFile(), std::string(32, 'k'));
    // Overwriting kept the key file's mode and its length of 32, so the refusal comes from the
    // key's content.
    EXPECT_FALSE(ZSecretStore::Load(path.c_str(), kept));
    EXPECT_STREQ(kept.CStr(), "kept");
}

// Loosens the key file and its folder one at a time, restoring each before the next step. The load
// that succeeds in between shows that the modes caused the refusals and that nothing was lost.
TEST_F(ZSecretStoreTest, KeyFileMustStayPrivate) {
    std::string path = Mail("c.secret");
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), "secret"));
    ZString out;
    chmod(KeyFile().c_str(), 0644);
    EXPECT_FALSE(ZSecretStore::Load(path.c_str(), out));
    EXPECT_FALSE(ZSecretStore::Save(path.c_str(), "new"));
    chmod(KeyFile().c_str(), 0600);
    chmod((m_root + "/xdg/Brenlow/.keys").c_str(), 0755);
    EXPECT_FALSE(ZSecretStore::Load(path.c_str(), out));
    chmod((m_root + "/xdg/Brenlow/.keys").c_str(), 0700);
    EXPECT_TRUE(ZSecretStore::Load(path.c_str(), out));
    // A key file of the wrong size is refused too.
    WriteFile(KeyFile(), std::string(31, 'k'));
    EXPECT_FALSE(ZSecretStore::Load(path.c_str(), out));
}

TEST_F(ZSecretStoreTest, RemoveAndFailedRename) {
    // Removing a file that does not exist counts as success, since the wanted state is already
    // there; an empty path does not.
    EXPECT_TRUE(ZSecretStore::Remove(Mail("never").c_str()));
    EXPECT_FALSE(ZSecretStore::Remove(""));
    std::string path = Mail("d.secret");
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), "one"));
    EXPECT_TRUE(ZSecretStore::Remove(path.c_str()));
    EXPECT_FALSE(ztest::FileExists(path));
    // The target is a non-empty folder: the rename fails, nothing is left.
    std::string folder = Mail("e.secret");
    mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/inside", "x");
    EXPECT_FALSE(ZSecretStore::Save(folder.c_str(), "two"));
    EXPECT_FALSE(ztest::FileExists(folder + ".tmp"));
    EXPECT_TRUE(ztest::FileExists(folder + "/inside"));
}

// Why a secret does not open, for the message that asks the user for it
// again; the file is never changed by trying.
TEST_F(ZSecretStoreTest, LoadCheckedTellsWhyNothingWasRead) {
    std::string path = Mail("e.secret");
    ASSERT_TRUE(ZSecretStore::Save(path.c_str(), "secret"));
    std::string blob;
    ASSERT_TRUE(ztest::ReadFile(path, &blob));
    std::string key;
    ASSERT_TRUE(ztest::ReadFile(KeyFile(), &key));
    std::string keys = m_root + "/xdg/Brenlow/.keys";
    // A row damages one thing in an otherwise good setup. A flipped tag byte reports kWrongKey,
    // not kFileDamaged: a failed AES-GCM check cannot tell a changed file from another key.
    // kFileDamaged is for content that is not a sealed blob at all.
    const struct {
        const char* what;
        std::function<void()> damage;
        ZSecretStore::LoadStatus status;
    } cases[] = {
        {"whole", [] {}, ZSecretStore::kLoaded},
        {"key deleted", [&] { unlink(KeyFile().c_str()); }, ZSecretStore::kKeyMissing},
        {"key folder deleted",
         [&] {
             int code;
             ztest::RunCommand("rm -rf '" + keys + "'", "", &code);
         },
         ZSecretStore::kKeyMissing},
        {"key cut short", [&] { WriteFile(KeyFile(), key.substr(0, 16)); },
         ZSecretStore::kKeyDamaged},
        {"key replaced", [&] { WriteFile(KeyFile(), std::string(32, 'r')); },
         ZSecretStore::kWrongKey},
        {"key open to others", [&] { chmod(KeyFile().c_str(), 0644); }, ZSecretStore::kKeyUnsafe},
        {"key folder open to others", [&] { chmod(keys.c_str(), 0755); }, ZSecretStore::kKeyUnsafe},
        // The last byte flipped: a fixed replacement equals it one time in 256.
        {"file damaged",
         [&] { WriteFile(path, blob.substr(0, blob.size() - 1) + char(~blob.back())); },
         ZSecretStore::kWrongKey},
        {"file of another kind", [&] { WriteFile(path, "not sealed"); },
         ZSecretStore::kFileDamaged},
        {"file missing", [&] { unlink(path.c_str()); }, ZSecretStore::kNoFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the good state, as the row before may have deleted or loosened any part of it.
        // The order matters: the folder must exist before the key is written, and the key before
        // its chmod. mkdir leaves an existing folder's mode alone, hence the separate chmod.
        mkdir(keys.c_str(), 0700);
        chmod(keys.c_str(), 0700);
        WriteFile(KeyFile(), key);
        chmod(KeyFile().c_str(), 0600);
        WriteFile(path, blob);
        c.damage();
        // Read after the damage, so the comparison covers what LoadChecked itself does. In the row
        // without a file both reads find nothing and the strings stay equal.
        std::string before;
        ztest::ReadFile(path, &before);
        ZString out = ZString::FromCString("kept");
        EXPECT_EQ(ZSecretStore::LoadChecked(path.c_str(), out), c.status);
        EXPECT_STREQ(out.CStr(), c.status == ZSecretStore::kLoaded ? "secret" : "kept");
        std::string after;
        ztest::ReadFile(path, &after);
        EXPECT_EQ(after, before);
    }
    // Ties the path built by the fixture to the one the store reports; the damage above would miss
    // its target if they differed.
    ZString keyPath;
    ZSecretStore::KeyFilePath(keyPath);
    EXPECT_EQ(std::string(keyPath.CStr()), KeyFile());
}
