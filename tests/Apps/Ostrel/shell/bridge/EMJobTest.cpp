// The background jobs on the recording web view: the slotted start, the
// thread-start seam, displacement, take-out order, the answers of each
// kind against the demo workspace, and the bounded wait at shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "EMBridgeFixture.h"
#include "EMCompose.h"
#include "EMJobFixtures.h"
#include "EMStore.h"
#include "ZThread.h"
#include "ZWebReply.h"
#include <nlohmann/json.hpp>

namespace {

// Holds jobs at a gate and turns the pump by hand, so a test decides when a job may end and when
// its answer goes out. With HeldStarter set and g_jobsHold true a started job stays unfinished;
// clearing the flag and calling WaitIdle lets it end, yet its answer reaches the page only from a
// later Pump. Answer(n) reads the nth script the backend recorded, so ScriptCount is asserted
// before a new index is read. FailingStarter plays a system that refuses a thread: it returns
// false and never calls the function it was given.
bool FailingStarter(int64_t (*)(void*), void*, uint32_t*) {
    return false;
}

// The jobs start in the reverse of their ids, 3, 2, 1, and are answered 1, 2, 3: when several are
// done, take-out goes by kind (test, sync, update) and not by start order.
TEST_F(EMJobs, ThreeFinishingInOneTurnAreAnsweredOverThreeTurnsTestFirst) {
    EMBridge::SetThreadStarter(HeldStarter);
    g_jobsHold.store(true);
    ASSERT_TRUE(Start(EMJob::kUpdate, 3));
    ASSERT_TRUE(Start(EMJob::kSync, 2));
    ASSERT_TRUE(Start(EMJob::kTest, 1));
    EXPECT_FALSE(EMBridge::Pump(view, true)); // all held
    g_jobsHold.store(false);
    WaitIdle();
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_TRUE(EMBridge::Pump(view, true));
        // One script more per turn: a Pump hands over a single answer even while other finished
        // jobs wait.
        ASSERT_EQ(backend->ScriptCount(), turn + 1);
        EXPECT_EQ(Answer(turn)["id"], turn + 1);
    }
    EXPECT_FALSE(EMBridge::Pump(view, true));
    nlohmann::json test = Answer(0)["r"];
    EXPECT_TRUE(test["ok"].is_boolean());
    EXPECT_TRUE(test["summary"].is_string());
    EXPECT_TRUE(test["transcript"].is_string());
    nlohmann::json sync = Answer(1)["r"];
    EXPECT_EQ(sync["ok"], true);
    EXPECT_GE(sync["newMailCount"].get<int>(), 0);
    EXPECT_TRUE(sync["bootstrap"].is_object());
    EXPECT_EQ(Answer(2)["r"],
              nlohmann::json::parse(R"({"ok":true,"checkedOk":false,"hasUpdate":false})"));
}

// The second start of a kind answers the first request with EDROPPED at once, without a Pump, and
// the displaced job never answers again.
TEST_F(EMJobs, DisplacingDropsTheRequestAndCancelsItsOwnKindOnly) {
    EMBridge::SetThreadStarter(HeldStarter);
    g_jobsHold.store(true);
    ASSERT_TRUE(Start(EMJob::kSync, 1));
    ASSERT_TRUE(Start(EMJob::kSync, 2));
    ASSERT_EQ(backend->ScriptCount(), 1);
    EXPECT_EQ(Answer(0)["id"], 1);
    EXPECT_EQ(Answer(0)["c"], "EDROPPED");
    EXPECT_EQ(g_cancelSyncs, 1);
    EXPECT_EQ(g_cancelSends, 0); // a running send is left alone
    ASSERT_TRUE(Start(EMJob::kUpdate, 3));
    ASSERT_TRUE(Start(EMJob::kUpdate, 4));
    // The sum is still the 1 from the displaced sync, so displacing the update check called no
    // cancel hook.
    EXPECT_EQ(g_cancelSyncs + g_cancelSends + g_cancelTests, 1); // an update check stops nothing
    ASSERT_EQ(backend->ScriptCount(), 2);
    EXPECT_EQ(Answer(1)["id"], 3);
    g_jobsHold.store(false);
    WaitIdle();
    EXPECT_TRUE(EMBridge::Pump(view, true));
    EXPECT_TRUE(EMBridge::Pump(view, true));
    EXPECT_FALSE(EMBridge::Pump(view, true));
    // Four requests give four scripts: two drops sent while the jobs were held, then the answers
    // of ids 2 and 4.
    ASSERT_EQ(backend->ScriptCount(), 4);
    EXPECT_EQ(Answer(2)["id"], 2);
    EXPECT_EQ(Answer(3)["id"], 4);
}

// A failed start is answered from inside the start call, so no Pump is turned here. The slot must
// be empty afterwards, and neither a thread nor a reply may stay behind.
TEST_F(EMJobs, ThreadThatCannotStartRejectsWithTheKindsText) {
    EMBridge::SetThreadStarter(FailingStarter);
    struct Case {
        int32_t kind;
        const char* text;
    } cases[] = {
        {EMJob::kTest, "无法创建后台连接测试线程"},
        {EMJob::kSync, "无法创建后台同步线程"},
        {EMJob::kUpdate, "无法创建后台检查更新线程"},
    };
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_FALSE(Start(c.kind, 10 + index));
        ASSERT_EQ(backend->ScriptCount(), index + 1);
        nlohmann::json e = Answer(index);
        EXPECT_EQ(e["c"], "ETHREAD");
        EXPECT_EQ(e["e"], c.text);
        EXPECT_EQ(EMBridge::SlotJob(EMBridge::SlotOfKind(c.kind)), nullptr);
        ++index;
    }
    EMCompose compose;
    compose.accountId = ZString::FromCString("acc-work");
    compose.toList = ZString::FromCString("friend@example.org");
    compose.subject = ZString::FromCString("hi");
    ZWebReply reply;
    reply.Create(view, 20);
    // A send takes its reply from the caller, so the test creates one and releases its own hold
    // whatever StartSendJob returns; the LiveCount check below would show a reply that was kept.
    EXPECT_FALSE(EMBridge::StartSendJob(compose, EMJob::kSend, reply));
    reply.Release();
    // Three rejected kinds above plus this send make four scripts, hence index 3.
    ASSERT_EQ(backend->ScriptCount(), 4);
    EXPECT_EQ(Answer(3)["c"], "ETHREAD");
    EXPECT_EQ(Answer(3)["e"], "无法创建后台发信线程");
    EXPECT_EQ(EMJobLiveThreads(), 0);
    EXPECT_EQ(ZWebReply::LiveCount(), 0);
}

// The error code follows the kind of send, not the cause: kSend fails with ESEND, here for an
// unknown account, and kSingleSend with EQUICKREPLY, here for an empty recipient list.
TEST_F(EMJobs, SendsAnswerWithTheBookedMessageOrTheirKindsError) {
    struct Case {
        int32_t kind;
        const char* accountId;
        const char* to;
        const char* code; // null: resolved
    } cases[] = {
        {EMJob::kSend, "acc-work", "friend@example.org", nullptr},
        {EMJob::kSingleSend, "acc-work", "friend@example.org", nullptr},
        {EMJob::kSend, "acc-none", "friend@example.org", "ESEND"},
        {EMJob::kSingleSend, "acc-work", "", "EQUICKREPLY"},
    };
    int index = 0;
    for (const Case& c : cases) {
        EMCompose compose;
        compose.accountId = ZString::FromCString(c.accountId);
        compose.toList = ZString::FromCString(c.to);
        compose.subject = ZString::FromCString("Hello");
        compose.textBody = ZString::FromCString("Body");
        ZWebReply reply;
        reply.Create(view, 30 + index);
        EMBridge::StartSendJob(compose, c.kind, reply);
        reply.Release();
        WaitIdle();
        // Pumping until false drains whatever is ready, so the count below also proves that one
        // send gives exactly one answer.
        while (EMBridge::Pump(view, true)) {
        }
        ASSERT_EQ(backend->ScriptCount(), index + 1) << index;
        nlohmann::json e = Answer(index);
        if (c.code != nullptr) {
            EXPECT_EQ(e["c"], c.code) << index;
            EXPECT_FALSE(e["e"].get<std::string>().empty());
        } else {
            EXPECT_EQ(e["r"]["ok"], true) << e.dump();
            EXPECT_TRUE(e["r"]["bootstrap"].is_object());
            if (c.kind == EMJob::kSend)
                EXPECT_EQ(e["r"]["sentMessageCount"], 1);
            else
                EXPECT_TRUE(e["r"]["sentMsgId"].is_string());
        }
        ++index;
    }
}

// These jobs have no reply, so the only traces to check are live threads and an unchanged script
// count. The test hands over its arrays and deletes none of them, also for a count of 0 or a
// failed start.
TEST_F(EMJobs, RemoteActionsRunOnTheirOwnThreadAndAnswerNothing) {
    EMBridge::StartRemoteActionJob(nullptr, 0);
    EMBridge::StartRemoteActionJob(new EMRemoteAction[1], 0);
    EXPECT_EQ(EMJobLiveThreads(), 0);
    auto* actions = new EMRemoteAction[2];
    for (int i = 0; i < 2; ++i) {
        EMAccount::Assign(actions[i].account, work);
        actions[i].imapUid = uint32_t(i + 1);
        actions[i].action = ZString::FromCString("MARK_READ");
    }
    EMBridge::StartRemoteActionJob(actions, 2);
    WaitIdle();
    EXPECT_FALSE(EMBridge::Pump(view, true));
    EXPECT_EQ(backend->ScriptCount(), 0);
    EMBridge::SetThreadStarter(FailingStarter);
    EMBridge::StartRemoteActionJob(new EMRemoteAction[1], 1); // dropped silently
    EXPECT_EQ(EMJobLiveThreads(), 0);
}

TEST_F(EMJobs, ShutdownWaitsAtMostTwoSecondsForAJobThatDoesNotEnd) {
    EMBridge::SetThreadStarter(HeldStarter);
    g_jobsHold.store(true);
    ASSERT_TRUE(Start(EMJob::kSync, 1));
    auto begin = std::chrono::steady_clock::now();
    EMBridge::Shutdown();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - begin)
                  .count();
    // The lower bound allows 50 ms of timer slack; the upper one leaves 1500 ms for a slow
    // machine, yet still fails if Shutdown waits for the held job to end.
    EXPECT_GE(ms, EMBridge::kShutdownWaitMs - 50);
    EXPECT_LT(ms, EMBridge::kShutdownWaitMs + 1500);
    EXPECT_EQ(EMJobLiveThreads(), 1); // it keeps its own record
    ASSERT_EQ(backend->ScriptCount(), 1);
    EXPECT_EQ(Answer(0)["c"], "EDROPPED");
    // Without this release the thread would outlive the test and stay in the live count.
    g_jobsHold.store(false); // the held sync now runs on its copy and frees it
    WaitIdle();
}

} // namespace
