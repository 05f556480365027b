#include "EMJob.h"

namespace {

EMJobCancelHooks g_hooks;

} // namespace

void EMJob::Release(EMJob* job) {
    if (job == nullptr || job->refCount.fetch_sub(1) != 1) return;
    job->reply.Release();
    job->error.SecureClear();
    delete job;
}

void EMJobSetCancelHooks(const EMJobCancelHooks& hooks) {
    g_hooks = hooks;
}

void EMJobCancelAll() {
    if (g_hooks.cancelAll != nullptr) g_hooks.cancelAll();
}

void EMJobCancelToken(const EMJob* job) {
    if (job->kind == EMJob::kTest) {
        if (g_hooks.cancelConnectionTests != nullptr) g_hooks.cancelConnectionTests();
    } else if (job->kind != EMJob::kUpdate) {
        if (g_hooks.cancelNetworkJobs != nullptr) g_hooks.cancelNetworkJobs();
    }
}
