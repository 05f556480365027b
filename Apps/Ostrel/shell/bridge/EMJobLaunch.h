// Starting the background jobs and answering them once finished. All of
// it runs on the UI thread except JobThreadMain, the body of every job
// thread.
#pragma once

#include <cstdint>

#include "ZString.h"
#include "ZWebReply.h"

struct EMJob;
struct EMCompose;
struct EMRemoteAction;

namespace EMBridge {

// Starts a thread: the thread API's own, or a test's stand-in that can
// refuse ("ETHREAD") or hold a job before it runs.
using ThreadStarter = bool (*)(int64_t (*entry)(void*), void* arg, uint32_t* outId);
void SetThreadStarter(ThreadStarter starter); // null: ZThread::Start

// The slot of a slotted kind (1 to 5); -1 for kind 6.
int32_t SlotOfKind(int32_t kind);

// The slotted start of a job the handler has constructed and filled:
// displaces the slot's job ("EDROPPED"), renews the kind's token, puts the
// job in the slot and starts its thread. Takes the job; the request is
// shared, the caller keeps and releases its own reference. When no thread
// can be made the job is freed and the request rejected "ETHREAD".
bool StartSlottedJob(EMJob* job, const ZWebReply& reply);

// Kinds 3 and 4: moves the compose into the job (its attachments can be
// hundreds of MiB, so they are never copied), builds the outgoing
// messages and starts them in the send slot; a compose that cannot be
// prepared is rejected "ESEND" (kind 3) or "EQUICKREPLY" (kind 4).
bool StartSendJob(EMCompose& compose, int32_t kind, const ZWebReply& reply);

// Kind 6: takes the array (new[]); count <= 0 starts nothing. Fire and
// forget: nothing is reported, a failed start drops the actions.
void StartRemoteActionJob(EMRemoteAction* actions, int32_t count);
// Kind 6 for "em.batchUpdate": the request is answered once the actions
// are done, with affected and each refusal (AnswerJob). Without a free
// place or a thread the request is answered at once, as fire and forget.
void StartAnsweredRemoteActionJob(EMRemoteAction* actions, int32_t count, int32_t affected,
                                  const ZWebReply& reply);

// Kind 7: the .eml file at `path` read and parsed on a thread of its own,
// held like an answered flag push; the pump stores the message and answers
// as LaunchActionToJson does. Without a free place the file is read here;
// when no thread can be made, here too.
void StartEmlImportJob(const ZString& path, const ZWebReply& reply);

// The body of every job thread; returns 0.
int64_t JobThreadMain(void* job);

// The update check's work on its thread: fills resultJson from english.
// Installed by whoever links the update checker; while null the check
// answers that it could not check.
using UpdateCheckRunner = void (*)(bool english, ZString* resultJson);
void SetUpdateCheckRunner(UpdateCheckRunner runner);

// Answers a finished job that has left its slot (UI thread).
void AnswerJob(EMJob* job, ZWebReply& reply);

} // namespace EMBridge
