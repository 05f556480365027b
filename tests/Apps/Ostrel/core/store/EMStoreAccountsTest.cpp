// Accounts: creation with the preset and defaults, secrets in their own
// sealed files (never in the settings file or the index), updates that keep
// what the page did not send, refusals that write nothing, demo accounts in
// memory only, deletion with the account's mail, remote folder names.
#include "EMStoreFixture.h"
#include "ZSecretStore.h"

#include <sys/stat.h>

namespace {

using namespace emstoretest;

// Builds just the address and password; an empty password means none was sent, which on an update
// keeps the stored one.
EMAccount Account(const std::string& email, const std::string& password = "") {
    EMAccount a;
    a.email = Z(email);
    a.passwordOrToken = Z(password);
    return a;
}

std::string Secret(const std::string& path) {
    ZString out;
    if (!ZSecretStore::Load(path.c_str(), out)) return "<none>";
    return Str(out);
}

class EMStoreAccounts : public StoreTest {
protected:
    std::string SecretFile(const std::string& id) {
        ZString path;
        EMStore::SecretPath(path, id.c_str());
        return Str(path);
    }
    std::string ProxyFile(const std::string& id) {
        ZString path;
        EMStore::ProxySecretPath(path, id.c_str());
        return Str(path);
    }
    // The prefix matches both the password and the proxy files of an account.
    std::vector<std::string> Secrets() { return FilesStartingWith(Path("secrets"), "acc"); }
    // Reports a missing account but still returns a default one, so the checks after it in the
    // test run on.
    EMAccount Stored(const std::string& id) {
        EMAccount a;
        EXPECT_TRUE(EMStore::FindAccount(id.c_str(), &a)) << id;
        return a;
    }
    // Saves an account that must be accepted and returns the id the store reports: a new one when
    // a.id is empty, the same one for an update.
    std::string Saved(const EMAccount& a) {
        ZString id, error;
        EXPECT_TRUE(EMStore::SaveAccount(a, &id, &error)) << Str(error);
        return Str(id);
    }
};

// Ports of 0 count as not set and are filled with 993 and 587. The provider is found although the
// domain is written "Outlook.com", while the username keeps the caller's spelling.
TEST_F(EMStoreAccounts, NewAccountTakesPresetDefaultsAndSealsItsPassword) {
    EMAccount a = Account("Someone@Outlook.com", "s3cret-pw");
    a.recvHost = Z("imap.mine.test"); // the caller's host stays
    a.recvPort = 0;
    a.smtpPort = 0;
    EXPECT_EQ(Saved(a), "acc-2001");
    EMAccount s = Stored("acc-2001");
    EXPECT_EQ(Str(s.providerId), "outlook");
    EXPECT_EQ(Str(s.recvHost), "imap.mine.test");
    EXPECT_EQ(s.recvPort, 993);
    EXPECT_FALSE(s.smtpHost.IsEmpty());
    EXPECT_EQ(s.smtpPort, 587);
    EXPECT_EQ(s.smtpSecurity, kEMSecurityTls); // the preset's security is not taken
    EXPECT_EQ(Str(s.username), "Someone@Outlook.com");
    EXPECT_EQ(Str(s.avatarColor), "#2563EB");
    EXPECT_EQ(Str(s.lastStatus), "已配置就绪");
    EXPECT_EQ(Str(s.passwordOrToken), "s3cret-pw");

    EXPECT_EQ(Secrets(), std::vector<std::string>{"acc-2001.sec"});
    // The mask drops the file type bits, leaving the permissions: 0600 is read and write for the
    // owner alone.
    struct stat st;
    ASSERT_EQ(stat(SecretFile("acc-2001").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Secret(SecretFile("acc-2001")), "s3cret-pw");
    // The line above unseals the file; this one looks at its raw bytes, which must not show the
    // password.
    EXPECT_EQ(ReadFile(SecretFile("acc-2001")).find("s3cret-pw"), std::string::npos);
    for (const std::string& file : {Settings(), Index()})
        EXPECT_EQ(file.find("s3cret-pw"), std::string::npos);
    // Shows that the account did reach the settings file, without which the password's absence
    // from it would prove nothing.
    EXPECT_NE(Settings().find("\"acc.0.email\":\"Someone@Outlook.com\""), std::string::npos);

    // From here the password can only come from the sealed file, as the settings and the index
    // were just shown not to hold it.
    Restart();
    EMAccount::Assign(s, Stored("acc-2001"));
    EXPECT_EQ(Str(s.passwordOrToken), "s3cret-pw");
    EXPECT_EQ(s.smtpPort, 587);
}

// With no preset for the domain, the receiving host becomes "imap." plus the domain, while the
// SMTP host the caller gave is kept.
TEST_F(EMStoreAccounts, UnknownDomainGetsHostsUnderItsDomain) {
    EMAccount a = Account("me@corp.example");
    a.smtpHost = Z("mail.corp.example");
    Saved(a);
    EMAccount s = Stored("acc-2001");
    EXPECT_EQ(Str(s.providerId), "custom");
    EXPECT_EQ(Str(s.recvHost), "imap.corp.example");
    EXPECT_EQ(Str(s.smtpHost), "mail.corp.example");
    EXPECT_EQ(s.saslMech, kEMSaslPlain); // the preset's SASL choice is not taken
    EXPECT_TRUE(Secrets().empty());      // no password, no file
}

TEST_F(EMStoreAccounts, UpdateKeepsWhatThePageDidNotSend) {
    EMAccount a = Account("me@corp.example", "pw-1");
    a.username = Z("me");
    a.avatarColor = Z("#111111");
    a.lastStatus = Z("同步成功");
    a.remoteSentFolder = Z("Sent Items");
    a.defaultSigId = Z("sig-1");
    a.lastSyncSec = 1700000000;
    a.proxyType = kEMProxySocks5;
    a.proxyHost = Z("127.0.0.1");
    a.proxyPassword = Z("proxy-pw");
    std::string id = Saved(a);
    // "acc-2001.proxy.sec" sorts before "acc-2001.sec", hence this order. The outer parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Secrets(), (std::vector<std::string>{id + ".proxy.sec", id + ".sec"}));

    EMAccount update = Account("me@corp.example"); // no password, no proxy password
    update.id = Z(id);
    update.displayName = Z("Me");
    // The proxy type has to be sent again: it decides whether the stored proxy password is kept,
    // as the later save with kEMProxyNone shows.
    update.proxyType = kEMProxySocks5;
    Saved(update);
    EMAccount s = Stored(id);
    EXPECT_EQ(Str(s.displayName), "Me");
    EXPECT_EQ(Str(s.passwordOrToken), "pw-1");
    EXPECT_EQ(Str(s.proxyPassword), "proxy-pw");
    EXPECT_EQ(Str(s.username), "me");
    EXPECT_EQ(Str(s.avatarColor), "#111111");
    EXPECT_EQ(Str(s.lastStatus), "同步成功");
    EXPECT_EQ(Str(s.remoteSentFolder), "Sent Items");
    EXPECT_EQ(Str(s.defaultSigId), "sig-1");
    EXPECT_EQ(s.lastSyncSec, 1700000000);

    update.proxyType = kEMProxyNone; // no proxy: its password and file go
    update.passwordOrToken = Z("pw-2");
    Saved(update);
    EMAccount::Assign(s, Stored(id));
    EXPECT_TRUE(s.proxyPassword.IsEmpty());
    EXPECT_EQ(Str(s.passwordOrToken), "pw-2");
    EXPECT_EQ(Secrets(), std::vector<std::string>{id + ".sec"});
    EXPECT_EQ(Secret(SecretFile(id)), "pw-2");
    // Three saves under one id still make one record.
    EXPECT_EQ(S().accounts.count, 1);

    // Repeats the checks on what was written to disk; until now they could have passed on the
    // records in memory.
    Restart();
    EMAccount::Assign(s, Stored(id));
    EXPECT_EQ(Str(s.passwordOrToken), "pw-2");
    EXPECT_TRUE(s.proxyPassword.IsEmpty());
    EXPECT_EQ(Str(s.displayName), "Me");
    EXPECT_EQ(Str(s.lastStatus), "同步成功");
    EXPECT_EQ(Str(s.remoteSentFolder), "Sent Items");
}

// Fills the table to its limit of 32 accounts, then tries each kind of refusal against that full
// table.
TEST_F(EMStoreAccounts, RefusalsWriteNothing) {
    for (int i = 0; i < 31; i++)
        Saved(Account("user" + std::to_string(i) + "@corp.example", "pw"));
    std::string last = Saved(Account("last@corp.example", "pw"));
    ASSERT_EQ(S().accounts.count, 32);

    struct Case {
        std::string id, email, error;
    };
    const Case cases[] = {
        {"", "user33@corp.example", "Too many accounts"},
        {"acc-9999", "user34@corp.example", "Account not found"},
        {"", "", "Account address missing"},
        {last, "  ", "Account address missing"},
        {last, " USER3@Corp.Example ", "Account address already in use"},
        {"", "user4@corp.example", "Account address already in use"},
    };
    std::string settings = Settings(), index = Index();
    std::vector<std::string> secrets = Secrets();
    // A refused save must not use up an id either.
    int32_t seq = S().nextSeq;
    for (const Case& c : cases) {
        EMAccount a = Account(c.email, "new-secret");
        a.id = Z(c.id);
        // A marker value: the id output is written only when the save succeeds.
        ZString id = Z("untouched"), error;
        EXPECT_FALSE(EMStore::SaveAccount(a, &id, &error)) << c.email;
        EXPECT_EQ(Str(error), c.error) << c.email;
        EXPECT_EQ(Str(id), "untouched");
        EXPECT_EQ(Settings(), settings);
        EXPECT_EQ(Index(), index);
        EXPECT_EQ(Secrets(), secrets);
        EXPECT_EQ(S().nextSeq, seq);
        EXPECT_EQ(S().accounts.count, 32);
    }
    // Two of the cases carried this account's id with "new-secret". The list compared above holds
    // file names only, so the content needs its own check.
    EXPECT_EQ(Secret(SecretFile(last)), "pw");

    // Its own address again is no clash: an update.
    EMAccount same = Account("last@corp.example");
    // The limit applies to new accounts, so this update passes with all 32 places taken.
    same.id = Z(last);
    EXPECT_EQ(Saved(same), last);
}

// The id acc-vip is accepted from the caller although no such account exists yet, unlike acc-9999
// in the test above.
TEST_F(EMStoreAccounts, DemoAccountsLiveInMemoryOnly) {
    std::string settings = Settings();
    EMAccount vip = Account("vip@demo.test", "demo-pw");
    vip.id = Z("acc-vip");
    vip.proxyPassword = Z("demo-proxy");
    EXPECT_EQ(Saved(vip), "acc-vip");
    EXPECT_TRUE(Secrets().empty());
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(Str(Stored("acc-vip").passwordOrToken), "demo-pw");

    vip.displayName = Z("VIP");
    // An empty password keeps the old one here too, taken from the record in memory since there is
    // no file.
    vip.passwordOrToken = Z("");
    Saved(vip);
    EXPECT_EQ(Str(Stored("acc-vip").displayName), "VIP");
    EXPECT_EQ(Str(Stored("acc-vip").passwordOrToken), "demo-pw");
    EXPECT_EQ(S().accounts.count, 1);
    EXPECT_TRUE(Secrets().empty());

    // An id that only reads as a demo id up to a NUL is not one.
    EMAccount fake = Account("fake@demo.test");
    // The length of 9 counts seven letters, the NUL and the x; FromCString would stop at the NUL
    // and yield the real demo id.
    fake.id = ZString::FromData("acc-vip\0x", 9);
    ZString error;
    EXPECT_FALSE(EMStore::SaveAccount(fake, nullptr, &error));
    EXPECT_EQ(Str(error), "Account not found");

    Restart();
    // A null output makes FindAccount a plain test for existence.
    EXPECT_FALSE(EMStore::FindAccount("acc-vip", nullptr));
}

TEST_F(EMStoreAccounts, DeleteTakesSecretsAndMailKeepsContacts) {
    EMAccount a = Account("a@corp.example", "pw-a");
    a.proxyType = kEMProxyHttp;
    a.proxyPassword = Z("proxy-a");
    std::string keep = Saved(Account("b@corp.example", "pw-b"));
    std::string gone = Saved(a);
    std::vector<std::string> order;
    for (int i = 0; i < 6; i++) {
        std::string id = "msg-" + std::to_string(3000 + i);
        // Odd numbers go to the deleted account and even ones to the kept one, so the records to
        // remove lie between those that stay. The first three are in INBOX.
        EMMessage& m = AddMessage(id, i % 2 ? gone : keep, i < 3 ? "INBOX" : "ARCHIVE");
        m.subject = Z("subject " + id);
        ASSERT_TRUE(EMStore::WriteMessageEml(m));
        if (i % 2 == 0) order.push_back(id);
    }
    EMContact* c = EMStore::AppendContact();
    c->id = Z("ct-5000");
    // The contact has the deleted account's own address and must survive all the same.
    c->email = Z("a@corp.example");
    EMStore::RecountFolders();
    ASSERT_TRUE(EMStore::Save());

    // A null, empty or unknown id is refused; the real deletion follows on the same store.
    EXPECT_FALSE(EMStore::DeleteAccount(nullptr));
    EXPECT_FALSE(EMStore::DeleteAccount(""));
    EXPECT_FALSE(EMStore::DeleteAccount("acc-nope"));
    EXPECT_TRUE(EMStore::DeleteAccount(gone.c_str()));
    EXPECT_FALSE(EMStore::FindAccount(gone.c_str(), nullptr));
    EXPECT_EQ(Secrets(), std::vector<std::string>{keep + ".sec"});
    std::vector<std::string> left;
    for (int32_t i = 0; i < S().messages.count; i++)
        left.push_back(Str(S().messages.items[i].id));
    EXPECT_EQ(left, order);
    std::vector<std::string> files = FilesStartingWith(Path("eml"), "msg-");
    EXPECT_EQ(files, (std::vector<std::string>{"msg-3000.eml", "msg-3002.eml", "msg-3004.eml"}));
    EXPECT_EQ(S().contacts.count, 1);
    EXPECT_EQ(S().folders.items[0].totalCount, 2); // INBOX: msg-3000, msg-3002
    EXPECT_EQ(Index().find(gone), std::string::npos);

    Restart();
    EXPECT_EQ(S().accounts.count, 1);
    EXPECT_EQ(S().messages.count, 3);
    EXPECT_EQ(S().contacts.count, 1);
    EXPECT_EQ(Str(Stored(keep).passwordOrToken), "pw-b");
}

// Each third message is kept, starting with the first: (40000 + 2) / 3 = 13334 records, the k-th
// of them numbered 10000 + 3k, up to msg-49999. This checks the count and the order; no time is
// measured.
TEST_F(EMStoreAccounts, DeleteCompactsALargeTableInOnePass) {
    std::string keep = Saved(Account("b@corp.example"));
    std::string gone = Saved(Account("a@corp.example"));
    const int n = 40000;
    for (int i = 0; i < n; i++)
        AddMessage("msg-" + std::to_string(10000 + i), i % 3 ? gone : keep);
    EXPECT_TRUE(EMStore::DeleteAccount(gone.c_str()));
    ASSERT_EQ(S().messages.count, (n + 2) / 3);
    // ASSERT stops at the first wrong record rather than printing thousands of failures.
    for (int32_t i = 0; i < S().messages.count; i++)
        ASSERT_EQ(Str(S().messages.items[i].id), "msg-" + std::to_string(10000 + 3 * i));
}

TEST_F(EMStoreAccounts, RemoteFolderNamesChangeOnlyWhatWasFound) {
    EMAccount a = Account("a@corp.example");
    a.remoteTrashFolder = Z("Trash");
    std::string id = Saved(a);
    std::string settings = Settings();

    // Only the remote folder names of this record matter. An equal name, an unknown id and a null
    // id must each leave the settings text as it was.
    EMAccount found;
    found.remoteTrashFolder = Z("Trash"); // equal: no change
    EMStore::UpdateRemoteFolderNames(id.c_str(), found);
    EMStore::UpdateRemoteFolderNames("acc-nope", found);
    EMStore::UpdateRemoteFolderNames(nullptr, found);
    EXPECT_EQ(Settings(), settings);

    // Now one name is new: it is stored and saved, the equal one stays, and the drafts name, empty
    // on both sides, stays empty.
    found.remoteSentFolder = Z("[Gmail]/Sent Mail");
    EMStore::UpdateRemoteFolderNames(id.c_str(), found);
    EMAccount s = Stored(id);
    EXPECT_EQ(Str(s.remoteSentFolder), "[Gmail]/Sent Mail");
    EXPECT_EQ(Str(s.remoteTrashFolder), "Trash");
    EXPECT_TRUE(s.remoteDraftsFolder.IsEmpty());
    EXPECT_NE(Settings().find("[Gmail]/Sent Mail"), std::string::npos);
}

} // namespace
