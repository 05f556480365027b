// The launchers: the slotted start of kinds 1 to 5 and the fire-and-forget
// start of flag pushes. A job thread is counted live from before its start
// until its very last step, so the shut-down knows what still runs.
#include "EMBridge.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMLaunchAction.h"
#include "EMNetworkError.h"
#include "EMStore.h"
#include "EMStoreCompose.h"
#include "ZThread.h"

namespace {

EMBridge::ThreadStarter g_starter = nullptr;

constexpr char kEMTextPushesBusy[] = "同时进行的服务器操作过多，本次操作只在本地执行";

bool StartThread(EMJob* job, uint32_t* outId) {
    // Counted before the start because the new thread may finish, and count itself out, before the
    // start call returns. A refused start takes the count back.
    EMJobThreadStarted();
    bool started = g_starter != nullptr ? g_starter(EMBridge::JobThreadMain, job, outId)
                                        : ZThread::Start(EMBridge::JobThreadMain, job, outId);
    if (!started) EMJobThreadEnded();
    return started;
}

const char* ThreadFailureText(int32_t kind) {
    switch (kind) {
    case EMJob::kTest:
        return "无法创建后台连接测试线程";
    case EMJob::kSync:
        return "无法创建后台同步线程";
    case EMJob::kUpdate:
        return "无法创建后台检查更新线程";
    case EMJob::kRemoteActions:
        return "无法创建后台同步服务器操作的线程，操作只在本地执行";
    // Covers both send kinds.
    default:
        return "无法创建后台发信线程";
    }
}

// Steps after the slot was emptied and the token renewed: the job shares
// the request, runs, and waits in its slot for the pump.
bool Launch(EMJob* job, const ZWebReply& reply) {
    job->ok = false;
    job->reply.Assign(reply);
    // Request, state and reference count must all be in place before the thread starts, since it
    // may run to its end at once.
    job->state.store(EMJob::kRunning);
    job->refCount.store(2); // the slot's and the thread's
    uint32_t id = 0;
    if (!StartThread(job, &id)) {
        // The local copy keeps the request alive while the job lets go of its own reference, so it
        // can still be rejected before the job is deleted.
        ZWebReply local;
        local.CopyConstruct(job->reply);
        job->reply.Release();
        local.Reject("ETHREAD", ThreadFailureText(job->kind));
        local.Release();
        delete job;
        return false;
    }
    job->threadId = id;
    // The slot's reference keeps the job alive here even if its thread has already dropped the
    // other one; the pump then finds it done.
    EMBridge::SetSlotJob(EMBridge::SlotOfKind(job->kind), job);
    return true;
}

} // namespace

void EMBridge::SetThreadStarter(ThreadStarter starter) {
    g_starter = starter;
}

int32_t EMBridge::SlotOfKind(int32_t kind) {
    switch (kind) {
    case EMJob::kTest:
        return kTestSlot;
    case EMJob::kSync:
        return kSyncSlot;
    case EMJob::kSend:
    case EMJob::kSingleSend:
        return kSendSlot;
    case EMJob::kUpdate:
        return kUpdateSlot;
    default:
        return -1;
    }
}

bool EMBridge::StartSlottedJob(EMJob* job, const ZWebReply& reply) {
    int32_t slot = SlotOfKind(job->kind);
    // Only kinds 1 to 5 have a slot; flag pushes and .eml imports have starters of their own.
    if (slot < 0) {
        delete job;
        return false;
    }
    // Displacing comes first because it cancels the running job's token. Renewing before it could
    // leave the new job with a cancelled token.
    DisplaceSlot(slot);
    EMJobRenewToken(job->kind);
    return Launch(job, reply);
}

bool EMBridge::StartSendJob(EMCompose& compose, int32_t kind, const ZWebReply& reply) {
    // An earlier send is displaced even if the new compose then turns out not to be sendable.
    DisplaceSlot(kSendSlot);
    EMJobRenewToken(kind);
    EMJob* job = new EMJob;
    job->kind = kind;
    // From here the caller's compose must not be relied on, whether or not the send starts.
    EMCompose::MoveAssign(job->compose, compose);
    EMStore::GetMessageFileDir(job->sentCopyDir);
    ZString error;
    if (!EMStore::BuildOutgoingMessages(job->compose, &job->account, job->outgoing, kEMMaxOutgoing,
                                        &job->outgoingCount, &error)) {
        delete job;
        ZWebReply local;
        local.CopyConstruct(reply);
        local.Reject(kind == EMJob::kSingleSend ? "EQUICKREPLY" : "ESEND",
                     error.IsEmpty() ? "邮件准备失败" : error.CStr());
        local.Release();
        return false;
    }
    // Has to follow the build above, which fills in the account.
    job->demo = EMProtocol::IsSimulatedAccount(&job->account, job->account.smtpHost.CStr());
    return Launch(job, reply);
}

void EMBridge::StartAnsweredRemoteActionJob(EMRemoteAction* actions, int32_t count,
                                            int32_t affected, const ZWebReply& reply) {
    EMJobRenewToken(EMJob::kRemoteActions);
    EMJob* job = new EMJob;
    job->kind = EMJob::kRemoteActions;
    job->remoteActions = actions;
    job->remoteActionCount = count;
    job->batchAffected = affected;
    job->reply.Assign(reply);
    job->state.store(EMJob::kRunning);
    job->refCount.store(2); // the place's and the thread's
    uint32_t id = 0;
    // The place is taken before any thread is started. Without one there is no second owner, so
    // the count drops to 1, each action gets the busy text as its error, and the request is
    // answered on the spot through AnswerJob.
    if (!HoldAnsweredPush(job)) {
        job->refCount.store(1);
        job->state.store(EMJob::kDone);
        for (int32_t i = 0; i < count; ++i)
            actions[i].error.AssignCString(kEMTextPushesBusy);
        ZWebReply local;
        local.CopyConstruct(job->reply);
        job->reply.Release();
        AnswerJob(job, local);
        local.Release();
        EMJob::Release(job);
        return;
    }
    if (!StartThread(job, &id)) {
        // The place still holds the job, so it is marked done with one reference left and not
        // freed here.
        job->state.store(EMJob::kDone); // answered by the pump, every action unsent
        job->refCount.store(1);
        for (int32_t i = 0; i < count; ++i)
            actions[i].error.AssignCString(ThreadFailureText(EMJob::kRemoteActions));
        return;
    }
    job->threadId = id;
}

void EMBridge::StartEmlImportJob(const ZString& path, const ZWebReply& reply) {
    EMJob* job = new EMJob;
    job->kind = EMJob::kImportEml;
    job->emlPath = path;
    // Tested before the request is shared, so on failure the job owns no reply and can simply be
    // deleted. The pump runs on this same thread and cannot see the held job before the lines
    // below have filled it.
    if (!HoldAnsweredPush(job)) {
        delete job;
        ZWebReply local;
        local.CopyConstruct(reply);
        local.Resolve(LaunchActionToJson(path.CStr()).CStr());
        local.Release();
        return;
    }
    job->reply.Assign(reply);
    job->state.store(EMJob::kRunning);
    job->refCount.store(2); // the place's and the thread's
    uint32_t id = 0;
    if (StartThread(job, &id)) {
        job->threadId = id;
        return;
    }
    // StartThread has already taken its count back, and JobThreadMain counts down at its end, so
    // one more count keeps the balance. It also drops the thread's reference; the held job still
    // waits for the pump, as after a normal run.
    EMJobThreadStarted(); // this thread stands in for it
    JobThreadMain(job);
}

void EMBridge::StartRemoteActionJob(EMRemoteAction* actions, int32_t count) {
    if (count <= 0 || actions == nullptr) {
        // The array belongs to this call even when there is nothing to start.
        delete[] actions;
        return;
    }
    EMJobRenewToken(EMJob::kRemoteActions);
    EMJob* job = new EMJob;
    job->kind = EMJob::kRemoteActions;
    job->remoteActions = actions;
    job->remoteActionCount = count;
    job->state.store(EMJob::kRunning);
    job->refCount.store(1); // the thread's alone
    uint32_t id = 0;
    if (!StartThread(job, &id)) {
        delete job;
        return;
    }
    // The thread holds the only reference, so the job may already be gone; only the local id may
    // be used from here. Nobody waits for this thread, hence the detach.
    if (id != 0) ZThread::Detach(id);
}
