// The bridge state and its life: attach, launch actions, pump, shut-down.
#include "EMBridge.h"

#include "EMBridgeCommands.h"
#include "EMHost.h"
#include "EMI18nTable.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMPendingDialog.h"
#include "EMReceiptJobs.h"
#include "EMStore.h"
#include "ZClipboard.h"
#include "ZI18n.h"
#include "ZThread.h"
#include "ZTime.h"
#include "ZWebShellCommands.h"
#include "ZWebView.h"

namespace {

// What the bridge remembers between calls. No lock guards it, so the functions below have to be
// called from one thread. A slot holds at most one job, and a new one displaces it; pushes holds
// several flag pushes side by side. launch is a queue that refuses new texts when full, while
// paths drops its oldest entry instead.
struct BridgeState {
    EMHost* host = nullptr;
    ZString launch[EMBridge::kMaxLaunchActions];
    int32_t launchCount = 0;
    bool launchPending = false;
    EMJob* slots[EMBridge::kSlotCount] = {};
    EMJob* pushes[EMBridge::kMaxAnsweredPushes] = {};
    EMPendingDialog dialog;
    ZString paths[EMBridge::kMaxAuthorizedPaths];
    int32_t pathCount = 0;
};

BridgeState& State() {
    static BridgeState state;
    return state;
}

// The store must be open before this runs, since the language comes from it.
void InstallLanguage() {
    int32_t count = 0;
    const ZI18nEntry* table = EMI18nTable(&count);
    ZI18n::SetDictionary(table, count);
    ZString lang;
    EMStore::GetLanguage(lang);
    ZI18n::SetLang(ZI18n::ParseLang(lang.CStr()));
}

void BindCommands(ZWebView* view) {
    int32_t count = 0;
    const EMBridgeCommand* commands = EMBridgeCommands(&count);
    for (int32_t i = 0; i < count; ++i)
        view->Bind(commands[i].name, commands[i].handler, nullptr);
}

// Drops a job without answering it: the slot is emptied, a job still running is told to stop, its
// thread is detached and the bridge gives up its hold. A thread id of 0 means there is no thread
// left to detach.
void Displace(int32_t slot) {
    EMJob* job = State().slots[slot];
    if (job == nullptr) return;
    State().slots[slot] = nullptr;
    if (job->state.load() == EMJob::kRunning) EMJobCancelToken(job);
    if (job->threadId != 0) ZThread::Detach(job->threadId);
    job->threadId = 0;
    job->reply.Release();
    EMJob::Release(job);
}

// Answers a finished job taken out of its place.
void Finish(EMJob* job) {
    if (job->threadId != 0) ZThread::Detach(job->threadId);
    job->threadId = 0;
    ZWebReply reply;
    // The reply is copied out first so that it outlives the job, which is released before it. A
    // job with its own finish step gets the reply back for the length of that call; otherwise
    // AnswerJob uses the copy.
    reply.CopyConstruct(job->reply);
    job->reply.Release();
    if (job->finish != nullptr) {
        job->reply.CopyConstruct(reply);
        job->finish(job);
        job->reply.Release();
    } else {
        EMBridge::AnswerJob(job, reply);
    }
    EMJob::Release(job);
    reply.Release();
}

// A held flag push leaves its place; its thread goes on alone.
void DropPush(int32_t at) {
    EMJob* job = State().pushes[at];
    State().pushes[at] = nullptr;
    if (job->threadId != 0) ZThread::Detach(job->threadId);
    job->threadId = 0;
    job->reply.Release();
    EMJob::Release(job);
}

// Takes the first finished job out of its slot, in slot order (then the
// held flag pushes), and answers it through a handle of its own.
bool FinishOneJob() {
    // Held pushes are looked through before the slots, so a finished push is answered first.
    for (int32_t at = 0; at < EMBridge::kMaxAnsweredPushes; ++at) {
        EMJob* job = State().pushes[at];
        if (job == nullptr || job->state.load() != EMJob::kDone) continue;
        State().pushes[at] = nullptr;
        Finish(job);
        return true;
    }
    for (int32_t slot = 0; slot < EMBridge::kSlotCount; ++slot) {
        EMJob* job = State().slots[slot];
        if (job == nullptr || job->state.load() != EMJob::kDone) continue;
        // Emptied before Finish, so code run by the answer can put a new job here without
        // displacing the one being answered.
        State().slots[slot] = nullptr;
        Finish(job);
        return true;
    }
    return false;
}

// Detached threads cannot be joined, so their count is polled every 5 ms until it reaches 0 or the
// time is up.
void WaitForJobThreads(int32_t budgetMs) {
    int64_t deadline = ZTime::NowMs() + budgetMs;
    while (EMJobLiveThreads() > 0 && ZTime::NowMs() < deadline)
        ZThread::Sleep(5);
}

} // namespace

// Moves the request over by swapping the strings, and leaves the source empty. The two must be
// different objects, since this one is cleared first.
void EMPendingDialog::TakeFrom(EMPendingDialog& source) {
    Clear();
    kind = source.kind;
    accountId.Swap(source.accountId);
    folderId.Swap(source.folderId);
    msgId.Swap(source.msgId);
    attachmentId.Swap(source.attachmentId);
    fileName.Swap(source.fileName);
    reply.Assign(source.reply);
    run = source.run;
    source.Clear();
}

void EMPendingDialog::Clear() {
    kind = kNone;
    accountId.Clear();
    folderId.Clear();
    msgId.Clear();
    attachmentId.Clear();
    fileName.Clear();
    reply.Release();
    run = nullptr;
}

EMPendingDialog* EMBridge::PendingDialog() {
    return &State().dialog;
}

void EMBridge::Attach(ZWebView* view, EMHost* host) {
    State().host = host;
    EMStore::Init(nullptr);
    InstallLanguage();
    // Without a view the store and the language are still set up, but no command is bound.
    if (view == nullptr) return;
    // The web shell's commands first: the bridge's own bind over its
    // built-in update check.
    ZWebShellBindCommands(view, host, 0);
    BindCommands(view);
}

EMHost* EMBridge::Host() {
    return State().host;
}

void EMBridge::QueueLaunchAction(const char* text) {
    BridgeState& s = State();
    if (text == nullptr || text[0] == 0 || s.launchCount == kMaxLaunchActions) return;
    s.launch[s.launchCount++] = ZString::FromCString(text);
    s.launchPending = true;
}

bool EMBridge::PopLaunchAction(ZString& out) {
    BridgeState& s = State();
    // The page has come for its actions, so no event is due any more, even if some are left.
    s.launchPending = false;
    if (s.launchCount == 0) return false;
    out = s.launch[0];
    // With A, B, C queued, A goes out, the swaps give B, C, A, and the last place is then cleared.
    for (int32_t i = 1; i < s.launchCount; ++i)
        s.launch[i - 1].Swap(s.launch[i]);
    s.launch[--s.launchCount].Clear();
    return true;
}

int32_t EMBridge::LaunchActionCount() {
    return State().launchCount;
}

bool EMBridge::Pump(ZWebView* view, bool webReady) {
    BridgeState& s = State();
    // One event stands for everything queued so far; clearing the flag keeps it from being sent
    // again on each call.
    if (webReady && view != nullptr && s.launchPending && s.launchCount > 0) {
        s.launchPending = false;
        view->EmitEvent("ostrel.launchPending", "{}");
    }
    // A call handles at most one job or one dialog, jobs first, and returns true when it did.
    if (FinishOneJob()) return true;
    if (s.dialog.kind == EMPendingDialog::kNone) return false;
    // Taken out first: the dialog is modal, and a request arriving while it
    // is open becomes the next pending one.
    EMPendingDialog taken;
    taken.TakeFrom(s.dialog);
    if (taken.run != nullptr) taken.run(&taken);
    taken.Clear();
    return true;
}

EMJob* EMBridge::SlotJob(int32_t slot) {
    return slot >= 0 && slot < kSlotCount ? State().slots[slot] : nullptr;
}

void EMBridge::SetSlotJob(int32_t slot, EMJob* job) {
    if (slot < 0 || slot >= kSlotCount) return;
    Displace(slot);
    State().slots[slot] = job;
}

void EMBridge::DisplaceSlot(int32_t slot) {
    if (slot >= 0 && slot < kSlotCount) Displace(slot);
}

// False means that each place is taken and the job still belongs to the caller.
bool EMBridge::HoldAnsweredPush(EMJob* job) {
    for (EMJob*& place : State().pushes) {
        if (place != nullptr) continue;
        place = job;
        return true;
    }
    return false;
}

void EMBridge::AuthorizeAttachmentPath(const char* path) {
    BridgeState& s = State();
    if (path == nullptr || path[0] == 0 || IsAuthorizedAttachmentPath(path)) return;
    // With room for 3 and A, B, C stored, adding D gives B, C, D. A path already in the list is
    // not moved to the end.
    if (s.pathCount == kMaxAuthorizedPaths) {
        for (int32_t i = 1; i < s.pathCount; ++i)
            s.paths[i - 1].Swap(s.paths[i]);
        --s.pathCount;
    }
    s.paths[s.pathCount++] = ZString::FromCString(path);
}

// The match is on the exact text, with no normalising, so a path must be checked in the form it
// was authorised in.
bool EMBridge::IsAuthorizedAttachmentPath(const char* path) {
    BridgeState& s = State();
    ZString wanted = ZString::FromCString(path);
    for (int32_t i = 0; i < s.pathCount; ++i) {
        if (s.paths[i].Equals(wanted)) return true;
    }
    return false;
}

int32_t EMBridge::AuthorizedPathCount() {
    return State().pathCount;
}

// Jobs are told to stop before they are let go, and their threads then get up to kShutdownWaitMs
// to end. The store is shut down last, so that it is still open during the wait and the releases.
void EMBridge::Shutdown() {
    BridgeState& s = State();
    EMJobCancelAll();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        Displace(slot);
    for (int32_t at = 0; at < kMaxAnsweredPushes; ++at)
        if (s.pushes[at] != nullptr) DropPush(at);
    WaitForJobThreads(kShutdownWaitMs);
    EMReceiptJobs::ReleaseAll();
    s.dialog.Clear();
    for (int32_t i = 0; i < s.pathCount; ++i)
        s.paths[i].Clear();
    s.pathCount = 0;
    // What the page copied outlives the program through the clipboard manager.
    ZClipboardHandOver();
    EMStore::Shutdown();
}
