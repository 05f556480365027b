/*
 * Holds the parts that jobs of different kinds share: the clean-up of the reference-counted
 * record, the routing of a cancel or a renewal to the right protocol tokens, and the count of live
 * job threads. Cancelling goes through g_hooks, where a null entry falls back to the protocol's
 * own call, while renewing goes straight to EMProtocol. A send has two tokens, one for sending and
 * one for appending, so both paths treat them as a pair.
 */
#include "EMJob.h"

#include "EMJobFrame.h"
#include "ZCancelToken.h"

namespace {

EMJobCancelHooks g_hooks;
std::atomic<int32_t> g_liveThreads{0};

void CallOr(void (*hook)(), void (*fallback)()) {
    (hook != nullptr ? hook : fallback)();
}

void CancelSyncs() {
    EMProtocol::CancelJobs(kEMJobSync);
}

void CancelSends() {
    EMProtocol::CancelJobs(kEMJobSend);
    EMProtocol::CancelJobs(kEMJobAppend);
}

// Releases what TakeCancelToken handed over before returning; a kind with no token counts as not
// cancelled.
bool TokenCancelled(int32_t kind) {
    ZCancelToken* token = EMProtocol::TakeCancelToken(kind);
    bool cancelled = token != nullptr && ZCancelToken::IsCancelled(token);
    if (token != nullptr) ZCancelToken::Release(token);
    return cancelled;
}

} // namespace

EMJob::~EMJob() {
    delete[] fetched;
    delete[] fetchedEml;
    delete[] knownUids;
    delete[] knownEnvelopes;
    renumbered.FreeData();
    delete[] knownPop3Uids;
    delete[] remoteActions;
    reply.Release();
    error.SecureClear();
    transcript.SecureClear();
}

void EMJob::Release(EMJob* job) {
    // fetch_sub returns the count from before the drop, so 1 means this caller held the last
    // reference and it alone deletes the job.
    if (job == nullptr || job->refCount.fetch_sub(1) != 1) return;
    delete job;
}

void EMJobSetCancelHooks(const EMJobCancelHooks& hooks) {
    g_hooks = hooks;
}

void EMJobCancelAll() {
    CallOr(g_hooks.cancelAll, EMProtocol::CancelAllJobs);
}

void EMJobCancelToken(const EMJob* job) {
    switch (job->kind) {
    case EMJob::kTest:
        CallOr(g_hooks.cancelConnectionTests, EMProtocol::CancelConnectionTests);
        break;
    case EMJob::kSync:
        CallOr(g_hooks.cancelSyncs, CancelSyncs);
        break;
    case EMJob::kSend:
    case EMJob::kSingleSend:
        CallOr(g_hooks.cancelSends, CancelSends);
        break;
    default:
        break;
    }
}

void EMJobRenewToken(int32_t kind) {
    switch (kind) {
    case EMJob::kTest:
        EMProtocol::RenewTestCancelToken();
        break;
    case EMJob::kSync:
        EMProtocol::RenewCancelToken(kEMJobSync);
        break;
    case EMJob::kSend:
    case EMJob::kSingleSend:
        EMProtocol::RenewCancelToken(kEMJobSend);
        EMProtocol::RenewCancelToken(kEMJobAppend);
        break;
    case EMJob::kRemoteActions:
        // Nothing displaces a flag push; only the shut-down cancels them,
        // so a cancelled token must not stop every later push.
        if (TokenCancelled(kEMJobAction)) EMProtocol::RenewCancelToken(kEMJobAction);
        break;
    default:
        break;
    }
}

int32_t EMJobLiveThreads() {
    return g_liveThreads.load();
}

void EMJobThreadStarted() {
    g_liveThreads.fetch_add(1);
}

void EMJobThreadEnded() {
    g_liveThreads.fetch_sub(1);
}
