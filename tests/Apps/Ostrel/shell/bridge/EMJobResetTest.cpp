// The page's sync across a UIDVALIDITY reset against a scripted IMAP server
// (imap_reset_server.py). Where the server closes the connection at the
// header round of the pairing ("head-cut") the request is refused naming
// that command, and the job's half-done pairing is not applied when its
// answer is taken: the records keep their UIDs; the next sync moves them
// without a body. Where it refuses that round ("head-refused") the sync
// goes on: the answer books the new mail, and the notice without a
// Message-ID takes its new UID by its bytes, read by the job.
#include "EMBridgeFixture.h"
#include "EMMessageCommands.h"

#include <map>

namespace {

class EMJobReset : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        EMJobSetCancelHooks(EMJobCancelHooks()); // the protocol's own tokens
    }

    void StartServer(const std::string& scenario) {
        std::string script;
        ztest::ReadFile(ztest::SourceDir() +
                            "/tests/Apps/Ostrel/core/protocol/data/imap_reset_server.py",
                        &script);
        ztest::ServerSpec spec;
        spec.name = "imap-reset";
        spec.argv = {"/usr/bin/python3", "{dir}/imap_reset_server.py", "{port}", scenario};
        spec.files = {{"imap_reset_server.py", script}};
        spec.runAsUser = "nobody";
        std::string error;
        ASSERT_TRUE(server.Start(spec, &error)) << error;
    }

    std::string SaveAccount() {
        nlohmann::json a = {
            {"email", "me@b.test"},       {"recvHost", "127.0.0.1"}, {"recvProto", 0},
            {"recvPort", server.Port()},  {"recvSecurity", 2},       {"smtpHost", "127.0.0.1"},
            {"smtpPort", server.Port()},  {"smtpSecurity", 2},       {"username", "me"},
            {"passwordOrToken", "s3cret"}};
        nlohmann::json r = Call(EMBridge::CmdSaveAccount, a.dump());
        EXPECT_EQ(r["t"], "res") << r.dump().substr(0, 300);
        return r["r"]["accountId"];
    }

    // Subject -> IMAP UID of the account's messages, each stored once.
    std::map<std::string, uint32_t> Uids(const std::string& id) {
        nlohmann::json q = Call(EMBridge::CmdQueryMessages, "{\"accountId\":\"" + id + "\"}");
        std::map<std::string, uint32_t> out;
        for (const nlohmann::json& m : q["r"]["items"]) {
            std::string subject = m["subject"];
            EXPECT_TRUE(out.emplace(subject, m["imapUid"].get<uint32_t>()).second)
                << subject << " stored twice";
        }
        return out;
    }

    ztest::TestServer server;
};

TEST_F(EMJobReset, PairingCutAtTheHeaderRoundChangesNothing) {
    StartServer("head-cut");
    std::string id = SaveAccount();
    std::string sync = "{\"accountId\":\"" + id + "\"}";
    nlohmann::json first = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(first["t"], "res") << first.dump().substr(0, 300);
    EXPECT_EQ(first["r"]["newMailCount"], 2);
    std::map<std::string, uint32_t> before = {{"Mail notice", 11}, {"kept", 12}};
    EXPECT_EQ(Uids(id), before);
    size_t logged = server.Log().size();

    nlohmann::json cut = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(cut["t"], "err") << cut.dump().substr(0, 300);
    EXPECT_EQ(cut["c"], "ESYNC");
    std::string words = cut["e"];
    EXPECT_NE(words.find("UID FETCH (UID BODY.PEEK[HEADER])"), std::string::npos) << words;
    EXPECT_EQ(Uids(id), before);

    nlohmann::json again = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(again["t"], "res") << again.dump().substr(0, 300);
    EXPECT_EQ(again["r"]["newMailCount"], 0);
    std::map<std::string, uint32_t> after = {{"Mail notice", 101}, {"kept", 102}};
    EXPECT_EQ(Uids(id), after);
    std::string later = server.Log().substr(logged); // the commands after the reset
    EXPECT_EQ(later.find("BODY.PEEK[]"), std::string::npos) << later;
}

TEST_F(EMJobReset, HeaderRoundRefusedStillBringsNewMail) {
    StartServer("head-refused");
    std::string id = SaveAccount();
    std::string sync = "{\"accountId\":\"" + id + "\"}";
    nlohmann::json first = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(first["t"], "res") << first.dump().substr(0, 300);
    EXPECT_EQ(first["r"]["newMailCount"], 2);

    nlohmann::json refused = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(refused["t"], "res") << refused.dump().substr(0, 300);
    EXPECT_EQ(refused["r"]["newMailCount"], 1);
    std::map<std::string, uint32_t> after = {
        {"Mail notice", 101}, {"kept", 102}, {"Flight moved to 07:10", 103}};
    EXPECT_EQ(Uids(id), after);

    size_t logged = server.Log().size();
    nlohmann::json again = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(again["t"], "res") << again.dump().substr(0, 300);
    EXPECT_EQ(again["r"]["newMailCount"], 0);
    EXPECT_EQ(Uids(id), after);
    std::string later = server.Log().substr(logged);
    EXPECT_EQ(later.find("BODY.PEEK[]"), std::string::npos) << later;
}

} // namespace
