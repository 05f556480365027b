// The frame every account job runs in: one blocking call that builds an
// event loop and a scheduler on the calling thread, runs the job's body as
// one coroutine (256 KiB stack) bound to the job's cancellation token, and
// tears both down once the body has returned.
//
// Cancellation: one process-wide token per job kind, each replaced by a
// fresh one on renew. A job takes a reference to its kind's token when it
// starts and keeps it for its whole run, so a renew never reaches a running
// job; only cancelling the token it holds stops it. Callers cancel, then
// renew, before they start a job of that kind. Cancelling one kind never
// touches another: a cancelled sync leaves a running send alone.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZEventLoop;
struct ZCancelToken;
struct EMAccount;

enum EMJobKind : int32_t {
    kEMJobSync = 0,
    kEMJobSend = 1,
    kEMJobAction = 2, // remote flag and folder actions
    kEMJobAppend = 3, // append to Sent
    kEMJobTest = 4,   // connection test
    kEMJobKindCount = 5,
};

// The first member of every job's context record (sync, send, action ...):
// what the frame fills before the body runs and copies out after it.
struct EMJobContext {
    ZEventLoop* loop = nullptr;         // the job's own loop
    ZCancelToken* token = nullptr;      // the reference the job holds
    const EMAccount* account = nullptr; // outlives the job
    void* job = nullptr;                // the job's own record, for its body
    ZString error;                      // set by the body on failure
    bool ok = false;                    // set by the body on success
};

// Runs inside the coroutine with the token bound (ZCancelScope) and not
// cancelled at its start; it need not stop the loop.
using EMJobBody = void (*)(EMJobContext* context);

namespace EMProtocol {

constexpr uint32_t kJobStackSize = 0x40000;

// Runs body as the job of kind on the calling thread and returns once it has
// returned; false without running it when the coroutine cannot be spawned
// (context->error = spawnFailedText, null leaves it). When the kind's token
// is already cancelled at the body's start, context->error = cancelledText
// (null leaves it) and the body does not run. The caller fills account and
// its own fields first; loop and token are set here and cleared on return.
// Returns context->ok.
bool RunJob(int32_t kind, EMJobContext* context, EMJobBody body, const char* spawnFailedText,
            const char* cancelledText);

// A new reference to the current token of kind (the caller releases it);
// null for an unknown kind.
ZCancelToken* TakeCancelToken(int32_t kind);
// Cancels the current token of kind (outside the jobs lock).
void CancelJobs(int32_t kind);
// Replaces the token of kind by a fresh one.
void RenewCancelToken(int32_t kind);
// Sync, send, action and append.
void CancelNetworkJobs();
void RenewNetworkCancelToken();
void CancelConnectionTests();
void RenewTestCancelToken();
// Connection tests first, then the network kinds: the shell's exit and the
// removal of an account.
void CancelAllJobs();

// True inside a coroutine whose bound token is cancelled (or whose start
// failed); false outside coroutines.
bool IsJobCancelled();

} // namespace EMProtocol
