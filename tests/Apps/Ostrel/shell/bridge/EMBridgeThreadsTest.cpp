/*
 * Runs bridge jobs on real threads while the test thread pumps, checking that answers arrive and
 * records are freed whichever side finishes first. A job record is shared through its reference
 * count, and its state tells the pump when the result can be read.
 */
#include <gtest/gtest.h>

#include "EMBridgeFixture.h"
#include "EMJobFixtures.h"
#include "ZThread.h"
#include <nlohmann/json.hpp>

namespace {

int64_t FinishLater(void* arg) {
    EMJob* job = static_cast<EMJob*>(arg);
    job->ok = true;
    // Stored after the result, since the pumping thread may answer the job as soon as it sees
    // kDone.
    job->state.store(EMJob::kDone);
    EMJob::Release(job);
    return 0;
}

// A job thread marks its record done while the UI thread pumps.
class EMBridgeThreads : public EMBridgeCore {};

TEST_F(EMBridgeThreads, JobFinishedOnItsOwnThread) {
    EMJob* job = PutJob(EMBridge::kSyncSlot, EMJob::kSync, 40, EMJob::kRunning);
    // The thread's own reference, taken before the start because FinishLater releases one and may
    // run at once.
    job->refCount.fetch_add(1);
    uint32_t id = 0;
    ASSERT_TRUE(ZThread::Start(FinishLater, job, &id));
    int turns = 0;
    // Stops at the first pump that did work, or after about 5000 one-millisecond waits.
    while (!EMBridge::Pump(view, true) && turns++ < 5000)
        ZThread::Sleep(1);
    ZThread::Join(id, -1);
    ASSERT_EQ(backend->ScriptCount(), 1);
    EXPECT_EQ(EnvelopeOf(backend->Script(0)), R"({"t":"res","id":40,"r":"other"})");
}

// Jobs started, displaced and answered while their threads finish.
class EMJobsThreads : public EMJobs {};

TEST_F(EMJobsThreads, DisplacedAndAnsweredJobsFreeThemselves) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(Start(i % 2 == 0 ? EMJob::kSync : EMJob::kUpdate, 100 + i));
        EMBridge::Pump(view, true);
        auto* actions = new EMRemoteAction[1];
        EMAccount::Assign(actions[0].account, work);
        actions[0].imapUid = 7;
        actions[0].action = ZString::FromCString("STAR");
        EMBridge::StartRemoteActionJob(actions, 1);
    }
    WaitIdle();
    while (EMBridge::Pump(view, true)) {
    }
    // Twenty requests give twenty answers, a result or EDROPPED. The remote action jobs add none.
    ASSERT_EQ(backend->ScriptCount(), 20);
    for (int i = 0; i < 20; ++i) {
        nlohmann::json e = Answer(i);
        EXPECT_TRUE(e.contains("r") || e["c"] == "EDROPPED") << e.dump();
    }
    EXPECT_EQ(ZWebReply::LiveCount(), 0);
}

} // namespace
