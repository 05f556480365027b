/*
 * Runs a job's body to its end on the calling thread. RunJob builds the loop and scheduler on its
 * own stack, spawns JobEntry as the coroutine and blocks in Run until JobEntry calls Stop. The
 * outcome travels back in the caller's context record.
 */
#include "EMJobFrame.h"

#include "ZCancelScope.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"

namespace {

struct JobStart {
    EMJobContext* context;
    EMJobBody body;
    const char* cancelledText;
};

void JobEntry(void* arg) {
    JobStart* start = static_cast<JobStart*>(arg);
    EMJobContext* context = start->context;
    {
        ZCancelScope scope(context->token);
        if (EMProtocol::IsJobCancelled()) {
            if (start->cancelledText) context->error.AssignCString(start->cancelledText);
            context->ok = false;
        } else {
            start->body(context);
        }
    }
    // Reached on the cancelled path too, because RunJob stays blocked in loop.Run() until the loop
    // is stopped.
    context->loop->Stop();
}

} // namespace

bool EMProtocol::IsJobCancelled() {
    return ZCoroutine::IsCancelled(ZCoroutine::Current());
}

bool EMProtocol::RunJob(int32_t kind, EMJobContext* context, EMJobBody body,
                        const char* spawnFailedText, const char* cancelledText) {
    if (!context || !body) return false;
    context->ok = false;
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    context->loop = &loop;
    context->token = TakeCancelToken(kind);
    // The coroutine gets only the address of this record, which stays valid because RunJob does
    // not leave this frame while the loop runs.
    JobStart start = {context, body, cancelledText};
    if (scheduler.Spawn(JobEntry, &start, kJobStackSize)) {
        loop.Run();
    } else if (spawnFailedText) {
        context->error.AssignCString(spawnFailedText);
    }
    ZCancelToken::Release(context->token);
    context->token = nullptr;
    context->loop = nullptr;
    return context->ok;
}
