// Fixtures of the bridge's job tests: jobs put straight into the bridge's
// slots, and jobs started for the demo work account.
#pragma once

#include <atomic>

#include "EMAccount.h"
#include "EMBridgeFixture.h"
#include "EMStore.h"
#include "ZThread.h"
#include "ZWebReply.h"

inline void FinishOk(EMJob* job) {
    job->reply.Resolve(job->kind == EMJob::kTest ? "\"test\"" : "\"other\"");
}

class EMBridgeCore : public EMBridgeFixture {
protected:
    // A job in a slot that answers the request with the given id.
    EMJob* PutJob(int32_t slot, int32_t kind, int64_t id, int32_t state) {
        EMJob* job = new EMJob;
        job->kind = kind;
        job->state.store(state);
        job->finish = FinishOk;
        job->reply.Create(view, id);
        EMBridge::SetSlotJob(slot, job);
        return job;
    }
};

// The thread seam: jobs held before they run while g_jobsHold is set.
inline std::atomic<bool> g_jobsHold{false};

struct EMHeldJob {
    int64_t (*entry)(void*);
    void* arg;
};

inline int64_t EMHeldJobMain(void* p) {
    EMHeldJob held = *static_cast<EMHeldJob*>(p);
    delete static_cast<EMHeldJob*>(p);
    while (g_jobsHold.load())
        ZThread::Sleep(1);
    return held.entry(held.arg);
}

// For EMBridge::SetThreadStarter: the job's thread starts and waits.
inline bool HeldStarter(int64_t (*entry)(void*), void* arg, uint32_t* outId) {
    auto* held = new EMHeldJob{entry, arg};
    if (ZThread::Start(EMHeldJobMain, held, outId)) return true;
    delete held;
    return false;
}

class EMJobs : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
        ASSERT_TRUE(EMStore::FindAccount("acc-work", &work));
        g_jobsHold.store(false);
    }
    void TearDown() override {
        g_jobsHold.store(false);
        EMBridgeFixture::TearDown();
    }

    // Starts a job of kind for the demo work account answering request id.
    bool Start(int32_t kind, int64_t id) {
        EMJob* job = new EMJob;
        job->kind = kind;
        EMAccount::Assign(job->account, work);
        job->demo = true;
        ZWebReply reply;
        reply.Create(view, id);
        bool started = EMBridge::StartSlottedJob(job, reply);
        reply.Release();
        return started;
    }

    static void WaitIdle() {
        for (int i = 0; i < 20000 && EMJobLiveThreads() > 0; ++i)
            ZThread::Sleep(1);
        ASSERT_EQ(EMJobLiveThreads(), 0);
    }

    EMAccount work;
};
