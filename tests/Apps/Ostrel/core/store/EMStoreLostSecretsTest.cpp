// Sealed passwords whose key file was deleted, cut short, replaced or
// opened to other users: the sealed files stay exactly as they were, the
// open report names each one with the reason, and the account's status
// tells the user to enter the password again until it is given or opens.
#include "EMStoreFixture.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;

const char kLostPasswordText[] = "已保存的密码无法解密，请重新输入密码";
const char kLostProxyText[] = "已保存的代理密码无法解密，请重新输入代理密码";
const char kReadyText[] = "已配置就绪";

struct KeyDamage {
    const char* name;
    void (*apply)(const std::string& keyFile);
    const char* reason; // after the key file's path in the report
};

void LostKeyDeleted(const std::string& key) {
    unlink(key.c_str());
}
void LostKeyTruncated(const std::string& key) {
    ASSERT_EQ(truncate(key.c_str(), 16), 0);
}
void LostKeyReplaced(const std::string& key) {
    WriteFile(key, std::string(32, 'r')); // still 0600: only the bytes differ
}
void LostKeyLoose(const std::string& key) {
    chmod(key.c_str(), 0644);
}
void LostKeyFolderLoose(const std::string& key) {
    chmod(key.substr(0, key.rfind('/')).c_str(), 0755);
}

const KeyDamage kKeyDamages[] = {
    {"deleted", LostKeyDeleted, " is missing"},
    {"truncated", LostKeyTruncated, " is damaged"},
    {"replaced", LostKeyReplaced, " was replaced, or this file is damaged"},
    {"loose permissions", LostKeyLoose, " or its folder is open to other users"},
    {"loose folder", LostKeyFolderLoose, " or its folder is open to other users"},
};

class EMStoreLostSecrets : public StoreTest {
protected:
    // A store at a fresh root whose key lives in a fresh key folder, with
    // one account holding a password and a proxy password.
    void Fresh() {
        EMStore::Shutdown();
        RemoveTree(root);
        RemoveTree(m_keys);
        m_keys = MakeTempDir("ostrel-lost-keys");
        m_env.reset(); // restores the suite's folder before the next one is set
        m_env.reset(new ztest::ScopedEnv("XDG_DATA_HOME", m_keys.c_str()));
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        EMAccount a;
        a.email = Z("u@x.org");
        a.passwordOrToken = Z("pw-1");
        a.proxyType = kEMProxySocks5;
        a.proxyHost = Z("127.0.0.1");
        a.proxyPort = 1080;
        a.proxyPassword = Z("proxy-1");
        ZString id;
        ASSERT_TRUE(EMStore::SaveAccount(a, &id));
        ASSERT_EQ(Str(id), "acc-2001");
        EMStore::Shutdown();
        m_sealed = ReadFile(Path("secrets/acc-2001.sec"));
        m_proxySealed = ReadFile(Path("secrets/acc-2001.proxy.sec"));
        ASSERT_FALSE(m_sealed.empty());
        ASSERT_FALSE(m_proxySealed.empty());
    }
    void TearDown() override {
        StoreTest::TearDown();
        RemoveTree(m_keys);
    }
    std::string KeyFile() const { return m_keys + "/Brenlow/.keys/master.key"; }
    EMAccount Stored() {
        EMAccount a;
        EXPECT_TRUE(EMStore::FindAccount("acc-2001", &a));
        return a;
    }
    std::string Report() {
        ZString report;
        EMStore::GetOpenReport(report);
        return Str(report);
    }
    void ExpectSealedFilesUntouched() {
        EXPECT_EQ(ReadFile(Path("secrets/acc-2001.sec")), m_sealed);
        EXPECT_EQ(ReadFile(Path("secrets/acc-2001.proxy.sec")), m_proxySealed);
    }

    std::string m_keys;
    std::unique_ptr<ztest::ScopedEnv> m_env;
    std::string m_sealed, m_proxySealed;
};

TEST_F(EMStoreLostSecrets, EachDamagedKeyIsReportedAndTheFilesKept) {
    for (const KeyDamage& damage : kKeyDamages) {
        SCOPED_TRACE(damage.name);
        Fresh();
        damage.apply(KeyFile());
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        EMAccount a = Stored();
        EXPECT_TRUE(a.passwordOrToken.IsEmpty());
        EXPECT_TRUE(a.proxyPassword.IsEmpty());
        EXPECT_EQ(Str(a.lastStatus), kLostPasswordText);
        std::string key = KeyFile();
        EXPECT_EQ(
            Report(),
            "secrets/acc-2001.sec: the password of u@x.org cannot be unsealed (the key file " +
                key + damage.reason +
                "); the file is kept, enter the password again\n"
                "secrets/acc-2001.proxy.sec: the proxy password of u@x.org cannot be "
                "unsealed (the key file " +
                key + damage.reason + "); the file is kept, enter the proxy password again");
        ZString boot;
        EMStore::GetBootstrapJson(boot);
        nlohmann::json json = nlohmann::json::parse(Str(boot));
        EXPECT_EQ(json["accounts"][0]["lastStatus"], kLostPasswordText);
        EXPECT_EQ(json["storeIssues"].size(), 2u);
        // The start-up save and a restart change neither sealed file.
        Restart();
        ExpectSealedFilesUntouched();
        EXPECT_EQ(Str(Stored().lastStatus), kLostPasswordText);
    }
}

TEST_F(EMStoreLostSecrets, StatusSettlesWhenThePasswordsAreGivenAgain) {
    Fresh();
    LostKeyDeleted(KeyFile());
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    // An edit that gives no password leaves the request standing.
    EMAccount a = Stored();
    a.displayName = Z("U");
    a.lastStatus.Reset();
    ASSERT_TRUE(EMStore::SaveAccount(a, nullptr));
    EXPECT_EQ(Str(Stored().lastStatus), kLostPasswordText);
    ExpectSealedFilesUntouched();
    // The password again: the proxy password is still asked for.
    a.passwordOrToken = Z("pw-2");
    ASSERT_TRUE(EMStore::SaveAccount(a, nullptr));
    EXPECT_EQ(Str(Stored().lastStatus), kLostProxyText);
    a.passwordOrToken.Reset();
    a.proxyPassword = Z("proxy-2");
    ASSERT_TRUE(EMStore::SaveAccount(a, nullptr));
    EXPECT_EQ(Str(Stored().lastStatus), kReadyText);
    Restart();
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(Str(Stored().passwordOrToken), "pw-2");
    EXPECT_EQ(Str(Stored().proxyPassword), "proxy-2");
    EXPECT_EQ(Str(Stored().lastStatus), kReadyText);
}

TEST_F(EMStoreLostSecrets, StatusSettlesWhenTheKeyIsPutRight) {
    Fresh();
    LostKeyLoose(KeyFile());
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(Str(Stored().lastStatus), kLostPasswordText);
    chmod(KeyFile().c_str(), 0600);
    Restart();
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(Str(Stored().passwordOrToken), "pw-1");
    EXPECT_EQ(Str(Stored().proxyPassword), "proxy-1");
    EXPECT_EQ(Str(Stored().lastStatus), kReadyText);
    ExpectSealedFilesUntouched();
}

// A sealed file that is itself damaged names no key; with only the proxy
// password lost, the status asks for that one.
TEST_F(EMStoreLostSecrets, DamagedProxyFileAsksForTheProxyPassword) {
    Fresh();
    std::string damaged = m_proxySealed;
    damaged[damaged.size() - 1] ^= 1;
    WriteFile(Path("secrets/acc-2001.proxy.sec"), damaged);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(Str(Stored().passwordOrToken), "pw-1");
    EXPECT_EQ(Str(Stored().lastStatus), kLostProxyText);
    EXPECT_NE(Report().find("secrets/acc-2001.proxy.sec: the proxy password of u@x.org cannot be "
                            "unsealed (the key file "),
              std::string::npos)
        << Report();
    WriteFile(Path("secrets/acc-2001.proxy.sec"), "not sealed at all");
    Restart();
    EXPECT_EQ(Report(), "secrets/acc-2001.proxy.sec: the proxy password of u@x.org cannot be "
                        "unsealed (the file is damaged); the file is kept, enter the proxy "
                        "password again");
    EXPECT_EQ(ReadFile(Path("secrets/acc-2001.proxy.sec")), "not sealed at all");
}

} // namespace
