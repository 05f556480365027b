// The body of every job thread: it works on the job record alone, writes
// its outputs, then marks the job done and drops its reference.
#include "EMConnectionTest.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "EMRemoteAction.h"
#include "EMSendJob.h"
#include "EMStoreFiles.h"
#include "EMSyncJob.h"
#include "ZFileSystem.h"
#include "ZLog.h"
#include "ZPath.h"

namespace {

// Atomic because it is set by one thread and read by job threads.
std::atomic<EMBridge::UpdateCheckRunner> g_updateCheck{nullptr};

void RunSync(EMJob* job) {
    // A limit outside 1 to 100 falls back to 10 and is not clamped: 250 gives 10, not 100.
    int32_t capacity = job->maxFetch >= 1 && job->maxFetch <= 100 ? job->maxFetch : 10;
    job->fetchedCount = 0;
    job->fetched = new EMMessage[capacity];
    job->fetchedEml = new ZBytes[capacity];
    // Recorded for AnswerSync, which limits the fetched count by it.
    job->fetchedCapacity = capacity;
    EMSyncState state;
    // Goes in as the UIDVALIDITY known locally and is read back after the sync as the server's.
    // The other pointers lend the job's arrays, so the job must outlive the call.
    state.uidValidity = job->knownUidValidity;
    state.pop3Uids = job->knownPop3Uids;
    state.pop3UidCount = job->knownPop3UidCount;
    state.rawMessages = job->fetchedEml;
    state.envelopes = job->knownEnvelopes;
    state.envelopeCount = job->knownEnvelopeCount;
    // Elements of 4 bytes, as Renumber reads them back as uint32_t. If the array cannot be set up,
    // the sync runs without it.
    if (job->renumbered.Init(4, 0)) state.renumbered = &job->renumbered;
    job->ok = EMProtocol::SyncAccount(job->account, job->demo ? &job->demoPayload : nullptr,
                                      job->demo, job->fetched, capacity, &job->fetchedCount,
                                      &job->trace, &job->error, job->knownUids, job->knownUidCount,
                                      &job->discoveredFolders, &state);
    job->uidValidityChanged = state.uidValidityChanged;
    job->serverUidValidity = state.uidValidity;
    // The server's bytes where the sync kept them (a failed one too: what
    // arrived whole is booked); a record rebuilt otherwise.
    for (int32_t i = 0; i < job->fetchedCount && i < capacity; ++i) {
        // Fills only the empty entries, so bytes received from the server are never replaced by a
        // rebuilt message.
        if (job->fetchedEml[i].Size() == 0) job->fetchedEml[i] = EMMime::BuildEml(job->fetched[i]);
    }
}

// A copy of what the server accepted, written whole or not at all.
void KeepSentCopy(const EMJob* job, const EMMessage& message, const ZBytes& eml) {
    if (job->sentCopyDir.IsEmpty() || job->demo || eml.Size() == 0) return;
    ZString name, path;
    EMStore::SafeIdForFile(name, message.id.CStr(), "msg");
    name.AppendCString(".eml");
    ZPath::Join(path, job->sentCopyDir, name);
    // Only logged: the server has already accepted the mail, and a missing copy must not make the
    // send look failed.
    if (!ZFileSystem::WriteAtomic(path.CStr(), eml.Data(), uint32_t(eml.Size()), false))
        ZLOG(ZLog::kWarning, "EMJob", "sent copy not written: %s", path.CStr());
}

void RunSend(EMJob* job) {
    job->ok = true;
    job->deliveredCount = 0;
    for (int32_t i = 0; i < job->outgoingCount; ++i) {
        EMMessage& message = job->outgoing[i];
        ZBytes eml;
        // The first failure ends the run, leaving deliveredCount as the index of the failed
        // message, which the answer relies on.
        if (!EMProtocol::SendMail(job->account, message, &eml, &job->outgoingTraces[i],
                                  &job->error)) {
            job->ok = false;
            return;
        }
        // Counted as soon as the server accepts it, before the copies are made, so nothing that
        // follows affects the count.
        job->deliveredCount = i + 1;
        message.sizeBytes = uint64_t(eml.Size());
        KeepSentCopy(job, message, eml);
        // For real IMAP accounts only. The result is not used, so a failed append does not fail
        // the send.
        if (!job->demo && job->account.recvProto == kEMRecvImap && eml.Size() != 0)
            EMProtocol::AppendToSent(job->account, "SENT", eml, "\\Seen", nullptr);
    }
}

void RunRemoteActions(EMJob* job) {
    for (int32_t i = 0; i < job->remoteActionCount; ++i) {
        EMRemoteAction& a = job->remoteActions[i];
        // An error set beforehand is kept and the server is not contacted for that action.
        if (!a.error.IsEmpty()) continue; // refused before the job
        a.ok = EMProtocol::RunRemoteAction(a.account, a.remoteFolder.CStr(), a.imapUid,
                                           a.action.CStr(), a.argument.CStr(), &a.error,
                                           a.imapUidValidity);
        // Every refused action needs a text, because the page shows it beside the message.
        if (!a.ok && a.error.IsEmpty()) a.error.AssignCString("服务器未执行这项操作");
    }
    // The job as a whole succeeds; each action carries its own result.
    job->ok = true;
}

void RunEmlImport(EMJob* job) {
    // Parsing runs only after a successful read, so the error comes from the step that failed. The
    // raw bytes stay in the job because the import takes them along with the parsed record.
    job->ok = EMMime::ReadEmlBytes(job->emlPath.CStr(), &job->emlFile, &job->error) &&
              EMMime::ParseEml(job->emlFile.Data(), uint32_t(job->emlFile.Size()), &job->emlRecord,
                               &job->error);
}

void RunKind(EMJob* job) {
    switch (job->kind) {
    case EMJob::kTest:
        job->ok =
            EMProtocol::TestConnection(job->account, &job->summary, &job->transcript, &job->error);
        break;
    case EMJob::kSync:
        RunSync(job);
        break;
    case EMJob::kSend:
    case EMJob::kSingleSend:
        RunSend(job);
        break;
    case EMJob::kUpdate: {
        job->ok = true;
        // Loaded once, so the pointer tested is the pointer called.
        EMBridge::UpdateCheckRunner runner = g_updateCheck.load();
        if (runner != nullptr) runner(job->english, &job->resultJson);
        break;
    }
    case EMJob::kRemoteActions:
        RunRemoteActions(job);
        break;
    case EMJob::kImportEml:
        RunEmlImport(job);
        break;
    default:
        break;
    }
}

} // namespace

void EMBridge::SetUpdateCheckRunner(UpdateCheckRunner runner) {
    g_updateCheck.store(runner);
}

int64_t EMBridge::JobThreadMain(void* arg) {
    auto* job = static_cast<EMJob*>(arg);
    RunKind(job);
    // Must follow the last output: a UI thread that sees kDone also sees the results written
    // before it.
    job->state.exchange(EMJob::kDone);
    // The job may be freed here and must not be touched afterwards.
    EMJob::Release(job);
    EMJobThreadEnded();
    return 0;
}
