// EMJob: the record of one long page request (connection test, sync,
// send, update check), shared by the UI thread and the job's own thread
// through an atomic reference count. This is the part of the record the
// bridge core touches; the kinds' launchers, their work and their answers
// come with the account jobs and fill in `finish`.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZString.h"
#include "ZWebReply.h"

struct EMJob {
    enum Kind : int32_t {
        kTest = 1,
        kSync = 2,
        kSend = 3,
        kSingleSend = 4,
        kUpdate = 5,
        kRemoteActions = 6,
    };
    enum State : int32_t { kConstructed = 0, kRunning = 1, kDone = 2 };

    int32_t kind = 0;
    std::atomic<int32_t> state{kConstructed};
    std::atomic<int32_t> refCount{1};
    uint32_t threadId = 0; // 0 when none or once detached
    bool ok = false;
    ZString error;
    ZWebReply reply; // null for kind 6
    // On the UI thread once the job is done: applies its result to the
    // store and answers `reply`. Null: the request ends with "EDROPPED".
    void (*finish)(EMJob* job) = nullptr;

    // Frees the job with the last reference; an unanswered reply then
    // ends with "EDROPPED".
    static void Release(EMJob* job);
};

// The process-wide cancellation of the account jobs. The protocol layer
// registers its token operations here; until then cancelling does nothing.
struct EMJobCancelHooks {
    void (*cancelAll)() = nullptr;             // both tokens
    void (*cancelConnectionTests)() = nullptr; // the connection-test token
    void (*cancelNetworkJobs)() = nullptr;     // the network-jobs token
};

void EMJobSetCancelHooks(const EMJobCancelHooks& hooks);
void EMJobCancelAll();
// Cancels the token the running job watches (the update check watches none).
void EMJobCancelToken(const EMJob* job);
