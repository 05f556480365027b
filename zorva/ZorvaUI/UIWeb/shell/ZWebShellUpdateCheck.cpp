// The built-in "app.checkUpdate" command and its thread.
#include <new>

#include "ZHttpUpdateTransport.h"
#include "ZI18n.h"
#include "ZThread.h"
#include "ZWebShellUpdate.h"

namespace {

// Resolves the reply but does not release it; the job's destructor does that when the caller
// deletes the job.
void Answer(ZWebShellUpdateJob& job, int32_t status, const ZString& body) {
    ZString json;
    ZWebShellUpdateResultJson(json, job, status, body);
    job.reply.Resolve(json.CStr());
}

} // namespace

// Owns the job from the moment the thread starts and deletes it after the answer, whatever status
// the request gave.
int64_t ZWebShellUpdateThread(void* arg) {
    ZWebShellUpdateJob* job = static_cast<ZWebShellUpdateJob*>(arg);
    ZHttpUpdateTransport transport;
    transport.requestTimeoutMs = 4500;
    transport.maxBytes = 65536;
    ZString::Format(transport.userAgent, "%s/%s",
                    job->appName.Length() > 0 ? job->appName.CStr() : job->appId.CStr(),
                    job->version.CStr());
    ZString body;
    int32_t status = transport.Get(job->checkUrl.CStr(), body);
    Answer(*job, status, body);
    delete job;
    return 0;
}

void ZWebShellCmdCheckUpdate(const char* args, ZWebReply* reply, void* user) {
    ZWebShellUpdateJob* job = new (std::nothrow) ZWebShellUpdateJob;
    if (job == nullptr) {
        reply->Resolve("{\"ok\":true,\"checkedOk\":false,\"hasUpdate\":false}");
        reply->Release();
        return;
    }
    ZWebShellReadCheckArgs(args, ZI18n::EffectiveLang() == ZI18n::kEnglish, *job);
    // The job takes over the reply here, so the handler's own token can be released while a thread
    // still has to answer.
    job->reply.Assign(*reply);
    reply->Release();
    ZString override;
    ZWebShellFindOverride(*job, override);
    if (override.Length() > 0) {
        // An override goes through as a 200 reply, so its text is read by the same rules as the
        // site's. Status 0 below means that no check took place.
        Answer(*job, 200, override);
        delete job;
        return;
    }
    uint32_t id = 0;
    if (!ZThread::Start(ZWebShellUpdateThread, job, &id)) {
        Answer(*job, 0, ZString());
        delete job;
        return;
    }
    // The thread may already have deleted the job by now, so only the id may be used after a
    // successful start.
    ZThread::Detach(id);
}
