// The account commands: arguments and their defaults, demo syncs and what
// the next start keeps of them, and the connection test of a saved account
// against a real dovecot, where stored secrets go only to the servers they
// were saved for.
#include <gtest/gtest.h>

#include "EMAccountArgs.h"
#include "EMAccountCommands.h"
#include "EMBridgeFixture.h"
#include "EMMessageCommands.h"
#include "EMStore.h"
#include "ZTestDovecot.h"
#include "ZThread.h"
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Starts each test with the demo workspace in the store, whose accounts the tests name by id:
// acc-work, acc-vip and acc-pop3.
class EMAccountCommands : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    }
};

// Reads arguments into plain accounts, so it needs neither the bridge fixture nor a store.
TEST(EMAccountArgs, DefaultsPortsAndTheTestUser) {
    EMAccount a;
    // With recvProto 1 a missing port becomes 995, POP3 over TLS; without recvProto it becomes
    // 993, IMAP over TLS, as account b shows.
    EMBridge::ReadAccountArgs(R"({"email":"a@x.org","recvProto":1,"smtpPort":70000})", &a);
    EXPECT_EQ(a.recvPort, 995);
    // A port keeps only its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(a.smtpPort, 70000 & 0xFFFF);
    EXPECT_TRUE(a.keepCopyOnServer);
    EMAccount b;
    EMBridge::ReadAccountArgs(R"({"email":"a@x.org"})", &b);
    EXPECT_EQ(b.recvPort, 993);
    EXPECT_EQ(b.smtpPort, 465);
    EMAccount t;
    EMBridge::ReadTestAccountArgs(R"({"email":"a@x.org","displayName":"N"})", &t);
    EXPECT_STREQ(t.username.CStr(), "a@x.org");
    EXPECT_TRUE(t.displayName.IsEmpty()); // the test reads only what it needs
    // Pairs of the number asked for and the number granted: anything below 1 becomes 1, anything
    // above 100 becomes 100, and the values between stay as they are.
    const int64_t clamps[][2] = {{0, 1}, {-5, 1}, {1, 1}, {10, 10}, {100, 100}, {500, 100}};
    for (auto& c : clamps)
        EXPECT_EQ(EMBridge::ClampMaxFetch(c[0]), c[1]) << c[0];
}

// The two refusals differ: an empty address is EINVAL, while a second account for an address
// already saved is ESTORE.
TEST_F(EMAccountCommands, SaveAndDelete) {
    EXPECT_EQ(Call(EMBridge::CmdSaveAccount, R"({"email":""})")["c"], "EINVAL");
    nlohmann::json s =
        Call(EMBridge::CmdSaveAccount,
             R"({"email":"new@example.net","recvProto":1,"recvHost":"pop.example.net",
                                "passwordOrToken":"pw"})");
    ASSERT_EQ(s["t"], "res") << s.dump().substr(0, 300);
    std::string id = s["r"]["accountId"];
    EMAccount stored;
    ASSERT_TRUE(EMStore::FindAccount(id.c_str(), &stored));
    // No port was sent, so this one was derived from recvProto before the account was stored.
    EXPECT_EQ(stored.recvPort, 995);
    // The answer brings the page a new bootstrap, which must not contain the password. The quotes
    // are part of the search, so that a longer word with these two letters in it does not match.
    EXPECT_EQ(s["r"]["bootstrap"].dump().find("\"pw\""), std::string::npos);
    EXPECT_EQ(Call(EMBridge::CmdSaveAccount, R"({"email":"new@example.net"})")["c"], "ESTORE");
    EXPECT_TRUE(Call(EMBridge::CmdDeleteAccount, "{\"id\":\"" + id + "\"}")["r"]["ok"]);
    EXPECT_FALSE(EMStore::FindAccount(id.c_str(), &stored));
}

TEST_F(EMAccountCommands, DemoSyncBringsOneMessageNamingTheHost) {
    // A maxFetch of 0 does not mean none: one message still arrives.
    nlohmann::json e = Call(EMBridge::CmdSyncAccount, R"({"accountId":"acc-work","maxFetch":0})");
    ASSERT_EQ(e["t"], "res") << e.dump().substr(0, 300);
    EXPECT_EQ(e["r"]["newMailCount"], 1);
    EMAccount work;
    ASSERT_TRUE(EMStore::FindAccount("acc-work", &work));
    // The made-up message names the account's receiving host, or mail.server when it has none; the
    // same choice is made here to know which text to look for.
    std::string host = work.recvHost.IsEmpty() ? "mail.server" : work.recvHost.CStr();
    EXPECT_NE(e["r"]["bootstrap"].dump().find(host), std::string::npos);
    // An id the store does not hold syncs the first account.
    nlohmann::json f = Call(EMBridge::CmdSyncAccount, R"({"accountId":"acc-none"})");
    EXPECT_EQ(f["t"], "res") << f.dump().substr(0, 300);
}

// The page's sync job makes up the same arrivals as the store's own sync:
// the next start removes them without a word, and only the user's mail put
// into a demo account is kept aside in recovered/ and named.
TEST_F(EMAccountCommands, DemoArrivalsOfThePageAreGoneAtTheNextStart) {
    const std::string mine = "From: Li Lei <li@mail.test>\r\nSubject: keep me\r\n\r\nmine\r\n";
    const std::string file = folder + "/in.eml";
    // Written in binary, so the CRLF line ends reach the disk unchanged and the copy kept aside
    // can be compared byte for byte.
    std::ofstream(file, std::ios::binary) << mine;
    EMMessage imported;
    ZString error;
    ASSERT_TRUE(EMStore::ImportEmlToFolder(file.c_str(), "acc-work", "", &imported, &error))
        << error.CStr();
    // Every sync must bring exactly one message, also in the second round. That makes 2 x 3 = 6
    // arrivals in the store beside the one imported mail.
    for (int round = 0; round < 2; round++) // Sync All, twice
        for (const char* id : {"acc-work", "acc-vip", "acc-pop3"}) {
            nlohmann::json e =
                Call(EMBridge::CmdSyncAccount, std::string("{\"accountId\":\"") + id + "\"}");
            ASSERT_EQ(e["t"], "res") << e.dump().substr(0, 300);
            EXPECT_EQ(e["r"]["newMailCount"], 1) << id;
        }

    // Plays a restart within one process: the bridge is shut down and attached again to the same
    // view, over the same data home.
    EMBridge::Shutdown();
    EMBridge::Attach(view, nullptr);
    const std::string recovered = folder + "/BrenlowMail/recovered";
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(recovered))
        kept.push_back(entry.path().filename().string());
    // A directory iterator gives names in no set order, so they are sorted before the comparison.
    std::sort(kept.begin(), kept.end());
    // The whole list is compared: an arrival kept by mistake would show up as a second name beside
    // the imported message's id.
    EXPECT_EQ(kept, std::vector<std::string>{std::string(imported.id.CStr()) + ".eml"});
    std::string bytes;
    ASSERT_TRUE(ztest::ReadFile(recovered + "/" + imported.id.CStr() + ".eml", &bytes));
    EXPECT_EQ(bytes, mine);
    // Compared as a complete array, so any further issue, such as one about the removed arrivals,
    // fails the test too.
    nlohmann::json issues = Call(EMBridge::CmdBootstrap, "{}")["r"]["storeIssues"];
    EXPECT_EQ(issues, nlohmann::json::array({"1 message not in the message list was kept aside, "
                                             "unchanged, in " +
                                             recovered + "."}));
}

TEST_F(EMAccountCommands, SyncWithoutAccountsIsRefused) {
    for (const char* id : {"acc-work", "acc-vip", "acc-pop3"})
        EMStore::DeleteAccount(id);
    // Takes whatever accounts are left, always from index 0, so no index goes stale as the list
    // shrinks. The ASSERT on the deletion also ends the loop if an account cannot be deleted.
    while (EMStore::GetAccountCount() > 0) {
        EMAccount a;
        ASSERT_TRUE(EMStore::GetAccountAt(0, &a));
        ASSERT_TRUE(EMStore::DeleteAccount(a.id.CStr()));
    }
    // With a stored account, an unknown id falls back to the first one; here there is no first
    // one, so the sync is refused with a message for the user.
    nlohmann::json e = Call(EMBridge::CmdSyncAccount, "{}");
    EXPECT_EQ(e["c"], "ENOACC");
    EXPECT_EQ(e["e"], "尚未配置邮箱账号");
}

TEST_F(EMAccountCommands, ProviderCommandsAndResets) {
    // Even without an address the page gets usable default ports.
    nlohmann::json d = Call(EMBridge::CmdAutoDetectProvider, R"({"email":""})")["r"];
    EXPECT_EQ(d["recvPort"], 993);
    EXPECT_EQ(d["smtpPort"], 465);
    // For a domain of the user's own, the suggested host is built from the part after the @.
    nlohmann::json g = Call(EMBridge::CmdAutoDetectProvider, R"({"email":"me@corp.example"})")["r"];
    EXPECT_NE(g["recvHost"].get<std::string>().find("corp.example"), std::string::npos);
    // is_structured accepts an object as well as an array, so only the presence of real data is
    // checked, not its form.
    EXPECT_TRUE(Call(EMBridge::CmdProviders, "")["r"].is_structured());
    EXPECT_TRUE(Call(EMBridge::CmdProtoTraces, "")["r"].is_structured());
    EXPECT_TRUE(Call(EMBridge::CmdResetDemo, "")["r"].is_object());
}

// A saved account on a real dovecot; the stored password is used only
// when nothing that decides where it goes has changed.
TEST_F(EMAccountCommands, TestOfASavedAccountUsesItsSecretOnlyForItsServers) {
    ztest::DovecotOptions o;
    o.users = {{"alice", "s3cret"}};
    ztest::TestServer dovecot;
    std::string error;
    ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(o), &error)) << error;
    // Has no password on purpose: a test with these arguments can log in only with a secret taken
    // from the store.
    nlohmann::json base = {{"email", "alice@example.net"}, {"recvHost", "127.0.0.1"},
                           {"recvPort", dovecot.Port(0)},  {"recvSecurity", 2},
                           {"smtpHost", "127.0.0.1"},      {"smtpSecurity", 2},
                           {"username", "alice"}};
    nlohmann::json saved = base;
    saved["passwordOrToken"] = "s3cret";
    nlohmann::json s = Call(EMBridge::CmdSaveAccount, saved.dump());
    ASSERT_EQ(s["t"], "res") << s.dump().substr(0, 300);
    nlohmann::json fresh = Call(EMBridge::CmdTestAccount, base.dump())["r"];
    EXPECT_EQ(fresh["ok"], false); // a new account has no stored secret
    // From here on the arguments name the saved account, which is what lets the command use its
    // stored password while the rest is unchanged.
    base["id"] = s["r"]["accountId"];
    nlohmann::json same = Call(EMBridge::CmdTestAccount, base.dump())["r"];
    EXPECT_EQ(same["ok"], true) << same.dump();

    // Stands where the changed receiving port and the changed proxy lead, so a connection here
    // would mean the command had gone to a server the password was not saved for.
    LoopbackListener trap;
    const nlohmann::json changes[] = {
        {{"recvPort", trap.port}},
        {{"recvHost", "localhost"}},
        {{"recvSecurity", 1}},
        {{"username", "bob"}},
        {{"smtpHost", "localhost"}},
        {{"smtpPort", 2525}},
        {{"smtpSecurity", 0}},
        {{"allowInsecureTls", true}},
        {{"proxyType", 1}, {"proxyHost", "127.0.0.1"}, {"proxyPort", trap.port}},
        {{"proxyUser", "eve"}},
    };
    for (const nlohmann::json& c : changes) {
        // A new copy each time, so the changes do not add up; update replaces the keys in c and
        // keeps the others.
        nlohmann::json args = base;
        args.update(c);
        nlohmann::json e = Call(EMBridge::CmdTestAccount, args.dump());
        // The refusal is an error envelope, unlike a connection test that ran and failed, which
        // answers with ok set to false.
        EXPECT_EQ(e["c"], "EPERM") << c.dump() << e.dump().substr(0, 300);
        EXPECT_TRUE(e["e"].is_string());
    }
    // Looked at after all the changes: each refusal has to come before any connection is made.
    EXPECT_FALSE(trap.Connected());
}

} // namespace
