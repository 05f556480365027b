// The jobs against real servers on loopback: dovecot for sync and flag
// pushes, aiosmtpd for sends that fail part-way, and a silent listener
// that stalls a job so cancellation and the shut-down can be watched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "EMAccountCommands.h"
#include "EMBridgeFixture.h"
#include "EMComposeCommands.h"
#include "EMJobFixtures.h"
#include "EMMessageCommands.h"
#include "EMRecordingHost.h"
#include "EMStore.h"
#include "EMStoreLimits.h"
#include "EMStoreTables.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDovecot.h"
#include "ZThread.h"
#include "ZTime.h"
#include <nlohmann/json.hpp>

namespace {

class EMJobFarm : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        EMJobSetCancelHooks(EMJobCancelHooks()); // the protocol's own tokens
        std::string error;
        ztest::DovecotOptions d;
        d.users = {{"alice", "s3cret"}};
        d.protocols = {"imap", "pop3"};
        ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(d), &error)) << error;
        ztest::AiosmtpdOptions s;
        s.users = {{"alice", "s3cret"}};
        s.rcptReplies = {{"b2@mail.test", "550 5.1.1 no such user"}};
        ASSERT_TRUE(smtp.Start(ztest::AiosmtpdSpec(s), &error)) << error;
    }

    // Saves alice's account on the two servers (or smtpPort) and returns its id.
    std::string SaveAlice(int smtpPort = 0, int imapPort = 0, bool pop3 = false) {
        int recvPort = pop3 ? dovecot.Port(1) : imapPort != 0 ? imapPort : dovecot.Port(0);
        nlohmann::json a = {{"email", "alice@mail.test"},
                            {"recvHost", "127.0.0.1"},
                            {"recvProto", pop3 ? 1 : 0},
                            {"recvPort", recvPort},
                            {"recvSecurity", 2},
                            {"smtpHost", "127.0.0.1"},
                            {"smtpPort", smtpPort != 0 ? smtpPort : smtp.Port(0)},
                            {"smtpSecurity", 2},
                            {"username", "alice"},
                            {"passwordOrToken", "s3cret"}};
        nlohmann::json r = Call(EMBridge::CmdSaveAccount, a.dump());
        EXPECT_EQ(r["t"], "res") << r.dump().substr(0, 300);
        return r["r"]["accountId"];
    }

    void Deliver(const std::string& subject) {
        int code = -1;
        std::string out =
            ztest::Doveadm(dovecot, "save -u alice -m INBOX",
                           "From: bob@mail.test\r\nTo: alice@mail.test\r\nSubject: " + subject +
                               "\r\n\r\nbody\r\n",
                           &code);
        ASSERT_EQ(code, 0) << out;
    }

    // The id of the account's first message the keyword finds.
    std::string IdOf(const std::string& accountId, const std::string& keyword) {
        std::string dump =
            Call(EMBridge::CmdQueryMessages,
                 "{\"accountId\":\"" + accountId + "\",\"searchKeyword\":\"" + keyword + "\"}")
                .dump();
        size_t at = dump.find("\"id\":\"msg-");
        EXPECT_NE(at, std::string::npos) << dump.substr(0, 400);
        return at == std::string::npos ? std::string()
                                       : dump.substr(at + 6, dump.find('"', at + 6) - at - 6);
    }

    // Mail from each sender to alice asking for a read receipt, synced.
    void AskForReceipts(const std::string& accountId, std::initializer_list<const char*> senders) {
        for (const char* sender : senders) {
            std::string from = std::string(sender) + "@mail.test";
            int code = -1;
            std::string out = ztest::Doveadm(
                dovecot, "save -u alice -m INBOX",
                "From: " + from + "\r\nTo: alice@mail.test\r\nDisposition-Notification-To: " +
                    from + "\r\nSubject: Asks " + sender + "\r\nMessage-ID: <" + sender +
                    ".1@mail.test>\r\n\r\nbody\r\n",
                &code);
            ASSERT_EQ(code, 0) << out;
        }
        nlohmann::json synced =
            Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + accountId + "\"}");
        ASSERT_EQ(synced["r"]["newMailCount"], int(senders.size())) << synced.dump().substr(0, 300);
    }
    static std::string ReceiptArgs(const std::string& id) { return "{\"id\":\"" + id + "\"}"; }
    // As the details say, answered at once: a held job is not waited for.
    bool ReceiptSent(const std::string& id) {
        Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + id + "\",\"markRead\":false}", false);
        nlohmann::json d = Answer(backend->ScriptCount() - 1)["r"]["message"];
        EXPECT_TRUE(d["requestReadReceipt"]) << id;
        return d["readReceiptSent"] == true;
    }
    // Only receipts go to the senders that ask.
    int ReceiptsTo(const std::string& address) {
        int n = 0;
        for (const ztest::SmtpDelivery& d : ztest::AiosmtpdDeliveries(smtp))
            n += d.rcptTos == std::vector<std::string>{address};
        return n;
    }
    static constexpr char kOnItsWay[] = "这封邮件的已读回执正在发送，不再重复发送";
    static constexpr char kSentBefore[] = "这封邮件的已读回执已发送，不再重复发送";

    ztest::TestServer dovecot, smtp;
};

// The messages dovecot's POP3 sessions retrieved ("Logged out top=0/0,
// retr=N/bytes, ..." ends each session), once `sessions` sessions have
// logged out.
int RetrievedByPop3(const ztest::TestServer& dovecot, int sessions) {
    for (int wait = 0; wait < 1000; ++wait) {
        std::string log = dovecot.Log();
        int seen = 0, retrieved = 0;
        for (size_t at = log.find("Logged out top="); at != std::string::npos;
             at = log.find("Logged out top=", at + 1)) {
            size_t retr = log.find("retr=", at);
            if (retr == std::string::npos || retr > log.find('\n', at)) continue;
            seen++;
            retrieved += atoi(log.c_str() + retr + 5);
        }
        if (seen >= sessions) return retrieved;
        ZThread::Sleep(10); // the server logs the logout after its last reply
    }
    return -1;
}

TEST_F(EMJobFarm, SecondOfThreeRefusedBooksOneAndKeepsTheDraft) {
    std::string id = SaveAlice();
    nlohmann::json compose = {{"accountId", id},
                              {"toList", "b1@mail.test, b2@mail.test, b3@mail.test"},
                              {"subject", "Three"},
                              {"textBody", "hello"},
                              {"separateSend", true}};
    nlohmann::json draft = Call(EMBridge::CmdSaveDraft, compose.dump());
    ASSERT_EQ(draft["t"], "res") << draft.dump().substr(0, 300);
    compose["draftId"] = draft["r"]["draftId"];
    nlohmann::json e = Call(EMBridge::CmdSendMail, compose.dump());
    ASSERT_EQ(e["c"], "ESEND") << e.dump().substr(0, 400);
    std::string text = e["e"];
    EXPECT_NE(text.find("b2@mail.test"), std::string::npos) << text;
    EXPECT_NE(text.find("b3@mail.test"), std::string::npos) << text;
    EXPECT_NE(text.find("1"), std::string::npos) << text;
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(smtp);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"b1@mail.test"});
    EMMessage kept;
    EXPECT_TRUE(EMStore::FindMessage(std::string(draft["r"]["draftId"]).c_str(), &kept));
    nlohmann::json sent =
        Call(EMBridge::CmdQueryMessages, "{\"folderId\":\"SENT\",\"searchKeyword\":\"Three\"}");
    EXPECT_NE(sent.dump().find("b1@mail.test"), std::string::npos);
}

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
    std::string msgId = dump.substr(at + 6, dump.find('"', at + 6) - at - 6);
    Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + msgId + "\",\"action\":\"STAR\"}");
    std::string flags = ztest::Doveadm(dovecot, "fetch -u alice flags mailbox INBOX", "", &code);
    EXPECT_EQ(code, 0) << flags;
    EXPECT_NE(flags.find("\\Flagged"), std::string::npos) << flags;
}

// The account's last sync is the one that ended last: a refusal after a
// success replaces it in the accounts list (with its time and dovecot's
// own words); the next success replaces the failure.
TEST_F(EMJobFarm, FailedSyncIsTheAccountsLastResult) {
    std::string id = SaveAlice();
    auto account = [&] {
        nlohmann::json boot = Call(EMBridge::CmdBootstrap, "{}")["r"];
        for (const nlohmann::json& a : boot["accounts"])
            if (a["id"] == id) return a;
        return nlohmann::json();
    };
    ASSERT_EQ(Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}")["t"], "res");
    std::string success = account()["lastStatus"];
    EXPECT_NE(success.find("同步成功"), std::string::npos) << success;

    nlohmann::json saved = account();
    auto withPassword = [&](const char* password) {
        nlohmann::json a = {{"id", id}, {"passwordOrToken", password}};
        for (const char* key : {"email", "recvHost", "recvProto", "recvPort", "recvSecurity",
                                "smtpHost", "smtpPort", "smtpSecurity", "username"})
            a[key] = saved[key];
        return a.dump();
    };
    ASSERT_EQ(Call(EMBridge::CmdSaveAccount, withPassword("nope"))["t"], "res");
    int64_t before = ZTime::NowUnix();
    nlohmann::json failed = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}");
    ASSERT_EQ(failed["t"], "err") << failed.dump().substr(0, 300);
    EXPECT_EQ(failed["c"], "ESYNC");
    std::string words = failed["e"];
    EXPECT_NE(words.find("AUTHENTICATIONFAILED"), std::string::npos) << words; // dovecot's reply
    nlohmann::json a = account();
    EXPECT_EQ(a["lastStatus"], "同步失败：" + words);
    EXPECT_GE(a["lastSyncSec"].get<int64_t>(), before);

    ASSERT_EQ(Call(EMBridge::CmdSaveAccount, withPassword("s3cret"))["t"], "res");
    ASSERT_EQ(Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}")["t"], "res");
    EXPECT_NE(account()["lastStatus"].get<std::string>().find("同步成功"), std::string::npos);
}

// A sync into a full store keeps what fits and fails, naming why: the rest
// stays on the server, never a success with fewer messages than arrived.
TEST_F(EMJobFarm, SyncIntoAFullStoreFails) {
    std::string id = SaveAlice();
    Deliver("Fits");
    Deliver("Does not fit");
    ASSERT_TRUE(EMStore::ReserveMessages(kEMMaxMessages));
    while (EMStore::GetMessageCount() < kEMMaxMessages - 1) {
        EMMessage* m = EMStore::AppendMessage();
        ASSERT_NE(m, nullptr);
        m->id =
            ZString::FromCString(("msg-f" + std::to_string(EMStore::GetMessageCount())).c_str());
        m->accountId = ZString::FromCString("acc-other");
        m->folderId = ZString::FromCString("INBOX");
    }
    nlohmann::json r = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}");
    ASSERT_EQ(r["t"], "err") << r.dump().substr(0, 300);
    EXPECT_EQ(r["c"], "ESYNC");
    EXPECT_EQ(r["e"], "新邮件未能全部保存，其余留在服务器上，下次同步再试：Message store full");
    EXPECT_EQ(EMStore::GetMessageCount(), kEMMaxMessages);
    nlohmann::json boot = Call(EMBridge::CmdBootstrap, "{}");
    int seen = 0;
    for (const nlohmann::json& a : boot["r"]["accounts"]) {
        if (a["id"] != id) continue;
        seen++;
        EXPECT_EQ(a["lastStatus"], "同步失败：" + r["e"].get<std::string>());
    }
    EXPECT_EQ(seen, 1);
}

// A read receipt goes out once, as aiosmtpd counts them. A second start
// while the first is on its way is refused: it would take the first one's
// place in the send slot while that one may still go out. A receipt the
// server refused can be sent again.
TEST_F(EMJobFarm, AReadReceiptGoesOutOnce) {
    std::string account = SaveAlice();
    AskForReceipts(account, {"bob", "b2"});
    std::string bob = IdOf(account, "Asks bob"), b2 = IdOf(account, "Asks b2");

    EMBridge::SetThreadStarter(HeldStarter);
    g_jobsHold.store(true);
    Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(bob), false);
    int answered = backend->ScriptCount();
    Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(bob), false);
    ASSERT_EQ(backend->ScriptCount(), answered + 1);
    EXPECT_EQ(Answer(answered)["c"], "ERECEIPT");
    EXPECT_EQ(Answer(answered)["e"], kOnItsWay);
    EXPECT_FALSE(ReceiptSent(bob));
    g_jobsHold.store(false);
    Call(EMBridge::CmdBootstrap, "{}"); // waits for the job, then answers it
    EXPECT_EQ(Answer(backend->ScriptCount() - 1)["t"], "res")
        << Answer(backend->ScriptCount() - 1).dump().substr(0, 300);
    EMBridge::SetThreadStarter(nullptr);
    EXPECT_EQ(ReceiptsTo("bob@mail.test"), 1);
    EXPECT_TRUE(ReceiptSent(bob));
    nlohmann::json again = Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(bob));
    EXPECT_EQ(again["c"], "ERECEIPT");
    EXPECT_EQ(again["e"], kSentBefore);

    for (int attempt = 0; attempt < 2; attempt++) {
        nlohmann::json refused = Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(b2));
        ASSERT_EQ(refused["t"], "err") << refused.dump().substr(0, 300);
        EXPECT_EQ(refused["c"], "EQUICKREPLY");
        EXPECT_NE(refused["e"].get<std::string>().find("550 5.1.1 no such user"), std::string::npos)
            << refused["e"];
        EXPECT_FALSE(ReceiptSent(b2));
    }
    EXPECT_EQ(ReceiptsTo("bob@mail.test"), 1);
}

// A quick reply started while a read receipt is on its way takes the send
// slot, but the receipt's thread goes on and delivers it. Until it ended a
// second receipt is refused; once it ended the message is marked and its
// copy booked in Sent, so aiosmtpd gets the receipt once.
TEST_F(EMJobFarm, AReceiptDisplacedFromTheSendSlotStillCounts) {
    std::string account = SaveAlice();
    AskForReceipts(account, {"dee", "eve"});
    std::string dee = IdOf(account, "Asks dee"), eve = IdOf(account, "Asks eve");

    EMBridge::SetThreadStarter(HeldStarter);
    g_jobsHold.store(true);
    Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(dee), false);
    int dropped = backend->ScriptCount();
    Call(EMBridge::CmdQuickReply, "{\"id\":\"" + eve + "\",\"replyText\":\"Thanks\"}", false);
    ASSERT_EQ(backend->ScriptCount(), dropped + 1);
    EXPECT_EQ(Answer(dropped)["c"], "EDROPPED");
    Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(dee), false);
    ASSERT_EQ(backend->ScriptCount(), dropped + 2);
    EXPECT_EQ(Answer(dropped + 1)["c"], "ERECEIPT");
    EXPECT_EQ(Answer(dropped + 1)["e"], kOnItsWay);
    g_jobsHold.store(false);
    Call(EMBridge::CmdBootstrap, "{}"); // waits for both threads, answers the reply
    EMBridge::SetThreadStarter(nullptr);
    EXPECT_EQ(ReceiptsTo("dee@mail.test"), 1);

    EXPECT_TRUE(ReceiptSent(dee));
    nlohmann::json again = Call(EMBridge::CmdSendReadReceipt, ReceiptArgs(dee));
    EXPECT_EQ(again["c"], "ERECEIPT");
    EXPECT_EQ(again["e"], kSentBefore);
    EXPECT_EQ(ReceiptsTo("dee@mail.test"), 1);
    std::string copy = Call(EMBridge::CmdQueryMessages,
                            "{\"accountId\":\"" + account + "\",\"folderId\":\"SENT\"}")
                           .dump();
    EXPECT_NE(copy.find("Read Receipt): Asks dee"), std::string::npos) << copy.substr(0, 400);
}

// A delete to Trash on a server without a Trash mailbox creates one there
// and moves the message. An action the server refuses (the mailbox was
// renumbered meanwhile) is in the command's answer with the message's
// subject and the server's words; the local change stands.
TEST_F(EMJobFarm, BatchUpdateAnswerCarriesTheServersRefusal) {
    std::string id = SaveAlice();
    Deliver("No trash here");
    Deliver("Renumbered");
    ASSERT_EQ(Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}")["r"]["newMailCount"],
              2);
    std::string msgId = IdOf(id, "No trash"), other = IdOf(id, "Renumbered");
    ASSERT_FALSE(msgId.empty() || other.empty());
    auto count = [&](const char* mailbox) {
        int code = -1;
        return ztest::Doveadm(
            dovecot, std::string("-f flow mailbox status -u alice messages ") + mailbox, "", &code);
    };

    nlohmann::json star =
        Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + msgId + "\",\"action\":\"STAR\"}");
    ASSERT_EQ(star["t"], "res") << star.dump().substr(0, 300);
    EXPECT_EQ(star["r"]["remoteFailed"], 0);

    nlohmann::json trash =
        Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + msgId + "\",\"action\":\"DELETE_TRASH\"}");
    ASSERT_EQ(trash["t"], "res") << trash.dump().substr(0, 300);
    EXPECT_EQ(trash["r"]["affected"], 1);
    EXPECT_EQ(trash["r"]["remoteFailed"], 0) << trash.dump().substr(0, 400);
    EXPECT_NE(count("'Deleted Messages'").find("messages=1"), std::string::npos)
        << count("'Deleted Messages'");
    EXPECT_NE(count("INBOX").find("messages=1"), std::string::npos) << count("INBOX");

    int code = -1;
    std::string status =
        ztest::Doveadm(dovecot, "-f flow mailbox status -u alice uidvalidity INBOX", "", &code);
    uint32_t validity = uint32_t(std::stoul(status.substr(status.find("uidvalidity=") + 12)));
    ztest::Doveadm(dovecot,
                   "mailbox update -u alice --uid-validity " + std::to_string(validity + 7) +
                       " INBOX",
                   "", &code);
    ASSERT_EQ(code, 0);
    nlohmann::json refused =
        Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + other + "\",\"action\":\"STAR\"}");
    ASSERT_EQ(refused["t"], "res") << refused.dump().substr(0, 300);
    EXPECT_EQ(refused["r"]["affected"], 1);
    ASSERT_EQ(refused["r"]["remoteFailed"], 1) << refused.dump().substr(0, 400);
    EXPECT_EQ(refused["r"]["remoteErrors"][0]["id"], other);
    EXPECT_EQ(refused["r"]["remoteErrors"][0]["subject"], "Renumbered");
    std::string error = refused["r"]["remoteErrors"][0]["error"];
    EXPECT_EQ(error.rfind("IMAP 文件夹的 UIDVALIDITY 已变化", 0), 0u) << error;
}

// New mail from a real server is announced on the desktop: the subject of
// a single message, else the count; a sync with nothing new stays quiet.
TEST_F(EMJobFarm, NewMailBalloon) {
    RecordingHost host;
    EMBridge::Attach(view, &host);
    std::string id = SaveAlice();
    const std::string sync = "{\"accountId\":\"" + id + "\"}";
    const std::string title = "霁屿邮件 · 收到新邮件";
    Deliver("Balloon one");
    EXPECT_EQ(Call(EMBridge::CmdSyncAccount, sync)["r"]["newMailCount"], 1);
    Deliver("Balloon two");
    Deliver("Balloon three");
    EXPECT_EQ(Call(EMBridge::CmdSyncAccount, sync)["r"]["newMailCount"], 2);
    EXPECT_EQ(Call(EMBridge::CmdSyncAccount, sync)["r"]["newMailCount"], 0);
    EMBridge::Attach(view, nullptr);
    ASSERT_EQ(host.balloons.size(), 2u);
    EXPECT_EQ(host.balloons[0].first, title);
    EXPECT_EQ(host.balloons[0].second, "alice@mail.test: Balloon one");
    EXPECT_EQ(host.balloons[1].first, title);
    EXPECT_EQ(host.balloons[1].second, "alice@mail.test 收到 2 封新邮件");
}

// A POP3 sync is handed the uids the store holds: a second sync retrieves
// nothing, and new mail brings only the new message.
TEST_F(EMJobFarm, Pop3SyncRetrievesOnlyWhatTheStoreLacks) {
    std::string id = SaveAlice(0, 0, true);
    const std::string sync = "{\"accountId\":\"" + id + "\"}";
    Deliver("Pop one");
    Deliver("Pop two");
    nlohmann::json first = Call(EMBridge::CmdSyncAccount, sync);
    ASSERT_EQ(first["t"], "res") << first.dump().substr(0, 400);
    EXPECT_EQ(first["r"]["newMailCount"], 2);
    EXPECT_EQ(RetrievedByPop3(dovecot, 1), 2) << dovecot.Log();
    EXPECT_EQ(Call(EMBridge::CmdSyncAccount, sync)["r"]["newMailCount"], 0);
    EXPECT_EQ(RetrievedByPop3(dovecot, 2), 2) << dovecot.Log();
    Deliver("Pop three");
    EXPECT_EQ(Call(EMBridge::CmdSyncAccount, sync)["r"]["newMailCount"], 1);
    EXPECT_EQ(RetrievedByPop3(dovecot, 3), 3) << dovecot.Log();
    nlohmann::json q = Call(EMBridge::CmdQueryMessages,
                            "{\"accountId\":\"" + id + "\",\"searchKeyword\":\"Pop three\"}");
    EXPECT_NE(q.dump().find("Pop three"), std::string::npos) << q.dump().substr(0, 400);
}

TEST_F(EMJobFarm, SyncLeavesAStalledSendRunningAndShutdownIsBounded) {
    LoopbackListener silent;
    std::string id = SaveAlice(silent.port);
    nlohmann::json compose = {
        {"accountId", id}, {"toList", "b1@mail.test"}, {"subject", "Stalled"}};
    Call(EMBridge::CmdSendMail, compose.dump(), false);
    ZThread::Sleep(100);
    nlohmann::json s = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + id + "\"}", false);
    for (int i = 0; i < 10000 && EMBridge::SlotJob(EMBridge::kSyncSlot) != nullptr; ++i) {
        EMBridge::Pump(view, true);
        ZThread::Sleep(1);
    }
    ASSERT_EQ(backend->ScriptCount(), 2); // the save, the sync; the send still waits
    EXPECT_EQ(Answer(backend->ScriptCount() - 1)["r"]["ok"], true)
        << Answer(backend->ScriptCount() - 1).dump().substr(0, 300);
    EMJob* send = EMBridge::SlotJob(EMBridge::kSendSlot);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->state.load(), EMJob::kRunning);
    auto begin = std::chrono::steady_clock::now();
    EMBridge::Shutdown();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - begin)
                  .count();
    EXPECT_LT(ms, EMBridge::kShutdownWaitMs + 500);
    EXPECT_EQ(Answer(backend->ScriptCount() - 1)["c"], "EDROPPED");
    for (int i = 0; i < 10000 && EMJobLiveThreads() > 0; ++i)
        ZThread::Sleep(1);
    EXPECT_EQ(EMJobLiveThreads(), 0);
}

} // namespace
