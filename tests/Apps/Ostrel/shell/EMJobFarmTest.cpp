// The jobs against real servers on loopback: dovecot for sync and flag
// pushes, aiosmtpd for sends that fail part-way, and a silent listener
// that stalls a job so cancellation and the shut-down can be watched.
#include <gtest/gtest.h>

#include <chrono>

#include "EMAccountCommands.h"
#include "EMBridgeFixture.h"
#include "EMComposeCommands.h"
#include "EMMessageCommands.h"
#include "EMStore.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDovecot.h"
#include "ZThread.h"

namespace {

class EMJobFarm : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        EMJobSetCancelHooks(EMJobCancelHooks()); // the protocol's own tokens
        std::string error;
        ztest::DovecotOptions d;
        d.users = {{"alice", "s3cret"}};
        // A server that does not start is a fatal failure in SetUp: gtest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(d), &error)) << error;
        ztest::AiosmtpdOptions s;
        s.users = {{"alice", "s3cret"}};
        s.rcptReplies = {{"b2@mail.test", "550 5.1.1 no such user"}};
        ASSERT_TRUE(smtp.Start(ztest::AiosmtpdSpec(s), &error)) << error;
    }

    // Saves alice's account on the two servers (or smtpPort) and returns its id.
    std::string SaveAlice(int smtpPort = 0, int imapPort = 0) {
        // A port of 0 means the fixture's own server; any other value points that side of the
        // account elsewhere, as the stalled send does with the silent listener's port.
        nlohmann::json a = {{"email", "alice@mail.test"},
                            {"recvHost", "127.0.0.1"},
                            {"recvPort", imapPort != 0 ? imapPort : dovecot.Port(0)},
                            {"recvSecurity", 2},
                            {"smtpHost", "127.0.0.1"},
                            {"smtpPort", smtpPort != 0 ? smtpPort : smtp.Port(0)},
                            {"smtpSecurity", 2},
                            {"username", "alice"},
                            {"passwordOrToken", "s3cret"}};
        nlohmann::json r = Call(EMBridge::CmdSaveAccount, a.dump());
        // ASSERT_* needs a function returning void, so this only records the failure; without an
        // accountId the conversion below then throws and ends the test.
        EXPECT_EQ(r["t"], "res") << r.dump().substr(0, 300);
        return r["r"]["accountId"];
    }

    ztest::TestServer dovecot, smtp;
};

// With separateSend each recipient gets a delivery of their own. b1 is accepted and b2 refused,
// and b3 gets nothing, so the answer is an error although one mail has gone out; the store must
// show both halves of that.
TEST_F(EMJobFarm, SecondOfThreeRefusedBooksOneAndKeepsTheDraft) {
    std::string id = SaveAlice();
    nlohmann::json compose = {{"accountId", id},
                              {"toList", "b1@mail.test, b2@mail.test, b3@mail.test"},
                              {"subject", "Three"},
                              {"textBody", "hello"},
                              {"separateSend", true}};
    nlohmann::json draft = Call(EMBridge::CmdSaveDraft, compose.dump());
    ASSERT_EQ(draft["t"], "res") << draft.dump().substr(0, 300);
    // Ties the send to the saved draft, which a send that failed part-way must leave in the store.
    compose["draftId"] = draft["r"]["draftId"];
    nlohmann::json e = Call(EMBridge::CmdSendMail, compose.dump());
    ASSERT_EQ(e["c"], "ESEND") << e.dump().substr(0, 400);
    std::string text = e["e"];
    // The error has to name the refused recipient and also the one after it, since neither got the
    // mail.
    EXPECT_NE(text.find("b2@mail.test"), std::string::npos) << text;
    EXPECT_NE(text.find("b3@mail.test"), std::string::npos) << text;
    EXPECT_NE(text.find("1"), std::string::npos) << text;
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(smtp);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"b1@mail.test"});
    EMMessage kept;
    EXPECT_TRUE(EMStore::FindMessage(std::string(draft["r"]["draftId"]).c_str(), &kept));
    // The delivered part is booked in SENT even though the command as a whole answered ESEND.
    nlohmann::json sent =
        Call(EMBridge::CmdQueryMessages, "{\"folderId\":\"SENT\",\"searchKeyword\":\"Three\"}");
    EXPECT_NE(sent.dump().find("b1@mail.test"), std::string::npos);
}

// Goes from server to store and back: doveadm puts a mail into INBOX, a sync fetches it, the
// page's command stars it, and doveadm reads the flag on the server.
TEST_F(EMJobFarm, SyncedMessageFlagPushSeenByDoveadm) {
    std::string id = SaveAlice();
    int code = -1;
    std::string saved =
        ztest::Doveadm(dovecot, "save -u alice -m INBOX",
                       "From: bob@mail.test\r\nTo: alice@mail.test\r\nSubject: Farm one\r\n"
                       "Message-ID: <farm1@mail.test>\r\n\r\nbody\r\n",
                       &code);
    ASSERT_EQ(code, 0) << saved;
    nlohmann::json s = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}");
    ASSERT_EQ(s["t"], "res") << s.dump().substr(0, 400);
    EXPECT_EQ(s["r"]["newMailCount"], 1) << s.dump().substr(0, 300);
    nlohmann::json again = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}");
    EXPECT_EQ(again["r"]["newMailCount"], 0); // the held UID is passed back
    nlohmann::json q = Call(EMBridge::CmdQueryMessages,
                            "{\"accountId\":\"" + id + "\",\"searchKeyword\":\"Farm one\"}");
    std::string dump = q.dump();
    size_t at = dump.find("\"id\":\"msg-");
    ASSERT_NE(at, std::string::npos) << dump.substr(0, 400);
    // The text "id":" is 6 characters long, so the id starts at at + 6 and runs to the next quote.
    // For "id":"msg-7" found at 0, the closing quote is at 11 and the length is 11 - 0 - 6 = 5,
    // giving msg-7.
    std::string msgId = dump.substr(at + 6, dump.find('"', at + 6) - at - 6);
    // Call waits for the job threads to end, so the push to the server is over before doveadm asks
    // for the flags.
    Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + msgId + "\",\"action\":\"STAR\"}");
    std::string flags = ztest::Doveadm(dovecot, "fetch -u alice flags mailbox INBOX", "", &code);
    EXPECT_EQ(code, 0) << flags;
    EXPECT_NE(flags.find("\\Flagged"), std::string::npos) << flags;
}

// The account sends to a listener that accepts and never answers, so the send stays in its slot
// while a sync runs beside it and the bridge is then shut down.
TEST_F(EMJobFarm, SyncLeavesAStalledSendRunningAndShutdownIsBounded) {
    LoopbackListener silent;
    std::string id = SaveAlice(silent.port);
    nlohmann::json compose = {
        {"accountId", id}, {"toList", "b1@mail.test"}, {"subject", "Stalled"}};
    // Called without waiting, because this job does not end by itself while the listener is
    // silent.
    Call(EMBridge::CmdSendMail, compose.dump(), false);
    // Lets the send get under way, so that the sync starts beside a running job.
    ZThread::Sleep(100);
    nlohmann::json s = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}", false);
    // Watches the sync's slot rather than EMJobLiveThreads(), which cannot reach 0 while the send
    // is stalled. Pumping inside the loop lets the sync's answer be run.
    for (int i = 0; i < 10000 && EMBridge::SlotJob(EMBridge::kSyncSlot) != nullptr; ++i) {
        EMBridge::Pump(view, true);
        ZThread::Sleep(1);
    }
    ASSERT_EQ(backend->ScriptCount(), 2); // the save, the sync; the send still waits
    EXPECT_EQ(Answer(backend->ScriptCount() - 1)["r"]["ok"], true)
        << Answer(backend->ScriptCount() - 1).dump().substr(0, 300);
    EMJob* send = EMBridge::SlotJob(EMBridge::kSendSlot);
    ASSERT_NE(send, nullptr);
    // Still running after the sync has ended: starting a sync must not cancel a send.
    EXPECT_EQ(send->state.load(), EMJob::kRunning);
    auto begin = std::chrono::steady_clock::now();
    EMBridge::Shutdown();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - begin)
                  .count();
    // The shut-down may wait kShutdownWaitMs for its jobs; the extra 500 ms allows for a slow
    // machine.
    EXPECT_LT(ms, EMBridge::kShutdownWaitMs + 500);
    // The page gets an answer to its send request even though the job had not finished.
    EXPECT_EQ(Answer(backend->ScriptCount() - 1)["c"], "EDROPPED");
    // The job's thread may outlive Shutdown for a moment. It is waited for, up to about ten
    // seconds, so that it does not count among the live threads of the next test.
    for (int i = 0; i < 10000 && EMJobLiveThreads() > 0; ++i)
        ZThread::Sleep(1);
    EXPECT_EQ(EMJobLiveThreads(), 0);
}

} // namespace
