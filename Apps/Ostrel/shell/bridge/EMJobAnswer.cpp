// The answer of every finished job, on the UI thread: the store takes the
// job's results, then the request is resolved or rejected.
#include "EMBridge.h"
#include "EMHost.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMLaunchAction.h"
#include "EMStore.h"
#include "EMStoreSync.h"
#include "ZJson.h"

namespace {

// For text that goes between quotes in the answers below. The bootstrap snapshot is JSON already
// and is inserted without it.
void Escaped(ZString& out, const ZString& text) {
    ZJsonEscapeText(out, text);
}

// A failed connection test still resolves the request; the page reads the outcome from "ok" and
// "error" in the answer.
void AnswerTest(EMJob* job, ZWebReply& reply) {
    ZString summary, error, transcript, json;
    Escaped(summary, job->summary);
    Escaped(error, job->error);
    Escaped(transcript, job->transcript);
    ZString::Format(json, "{\"ok\":%s,\"summary\":\"%s\",\"error\":\"%s\",\"transcript\":\"%s\"}",
                    job->ok ? "true" : "false", summary.CStr(), error.CStr(), transcript.CStr());
    // Wipes this escaped copy; it has to wait until the answer has been formatted from it.
    transcript.SecureClear();
    reply.Resolve(json.CStr());
}

// Tells the desktop about mail a real account just received.
void ShowNewMailBalloon(const EMJob* job, int32_t n) {
    EMHost* host = EMBridge::Host();
    // The count is what the store booked, so a sync that brought nothing new stays silent.
    if (n < 1 || job->demo || host == nullptr) return;
    const ZString& email = job->account.email;
    ZString text;
    // One new message with a subject is shown as "a@x: Hello"; several, or one without a subject,
    // are shown as a count.
    if (n == 1 && job->fetchedCount > 0 && !job->fetched[0].subject.IsEmpty())
        ZString::Format(text, "%s: %s", email.CStr(), job->fetched[0].subject.CStr());
    else
        ZString::Format(text, "%s 收到 %d 封新邮件", email.CStr(), int(n));
    host->ShowTrayBalloon("霁屿邮件 · 收到新邮件", text.CStr());
}

// A UIDVALIDITY reset: the stored messages move to their new UIDs first,
// and those left waiting for one keep what the job read of their files.
void Renumber(const EMJob* job) {
    const char* id = job->account.id.CStr();
    // The array is flat, two 32-bit values to each entry, hence the halved count: 6 values make 3
    // entries.
    if (job->uidValidityChanged)
        EMStore::RenumberInbox(id, job->knownUidValidity, job->serverUidValidity,
                               static_cast<const uint32_t*>(job->renumbered.data),
                               int32_t(job->renumbered.count / 2));
    EMStore::KeepWaitingDigests(id, job->knownEnvelopes, job->knownEnvelopeCount);
}

void AnswerSync(EMJob* job, ZWebReply& reply) {
    // Done before either branch books mail, and for a failed sync too, so the stored messages
    // already have their new UIDs when the fetched ones are ingested.
    Renumber(job);
    if (!job->ok) {
        // What arrived whole before a cut is booked; the error says how much.
        int32_t kept =
            job->fetchedCount < job->fetchedCapacity ? job->fetchedCount : job->fetchedCapacity;
        // The smaller of count and capacity keeps the read inside the array: 12 reported with room
        // for 10 books 10. With nothing to book, the trace is still stored by itself.
        if (kept > 0)
            EMStore::IngestSyncedMessages(job->account.id.CStr(), job->fetched, kept, job->trace,
                                          job->demo, job->fetchedEml);
        else
            EMStore::AppendProtoTrace(job->trace);
        // May point into the job's own error text, so the job has to outlive the reject below.
        const char* why = job->error.IsEmpty() ? "邮件同步失败" : job->error.CStr();
        EMStore::NoteSyncFailure(job->account.id.CStr(), why);
        reply.Reject("ESYNC", why);
        return;
    }
    const char* id = job->account.id.CStr();
    if (!job->demo) EMStore::UpdateRemoteFolderNames(id, job->discoveredFolders);
    int32_t count =
        job->fetchedCount < job->fetchedCapacity ? job->fetchedCount : job->fetchedCapacity;
    ZString unkept, why;
    int32_t n = EMStore::IngestSyncedMessages(id, job->fetched, count, job->trace, job->demo,
                                              job->fetchedEml, &unkept);
    // Mail the store could not keep turns a good sync into a rejected one. What could be kept is
    // booked by then, but no balloon is shown.
    if (EMStore::NoteUnkeptMail(id, unkept, &why)) {
        reply.Reject("ESYNC", why.CStr());
        return;
    }
    ShowNewMailBalloon(job, n);
    ZString bootstrap, json;
    // Read after the ingest, so the snapshot holds the new mail.
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(json, "{\"ok\":true,\"newMailCount\":%d,\"bootstrap\":%s}", int(n),
                    bootstrap.CStr());
    reply.Resolve(json.CStr());
}

// "a@x；尚未发送：b@x, c@x": the message that failed, then those never tried.
void UnservedRecipients(ZString& out, const EMJob* job) {
    // RunSend goes in order and stops at the first failure, so the delivered count is also the
    // index of the message that failed. With 4 messages and 1 delivered, outgoing[1] failed and 2
    // and 3 were never tried. The count must be below outgoingCount.
    int32_t failed = job->deliveredCount;
    out = job->outgoing[failed].toList;
    for (int32_t i = failed + 1; i < job->outgoingCount; ++i) {
        out.AppendCString(i == failed + 1 ? "；尚未发送：" : ", ");
        out.Append(job->outgoing[i].toList);
    }
}

void AnswerSendFailure(EMJob* job, ZWebReply& reply, const char* code) {
    const char* why = job->error.IsEmpty() ? "邮件投递失败" : job->error.CStr();
    // Plain rejection when nothing went out. The upper bound also keeps UnservedRecipients from
    // indexing past the last message.
    if (job->deliveredCount <= 0 || job->deliveredCount >= job->outgoingCount) {
        reply.Reject(code, why);
        return;
    }
    // Some messages went out: book them and keep the draft.
    ZString unserved, text;
    // Built before the commit, which takes this text as an argument.
    UnservedRecipients(unserved, job);
    EMSendResult result;
    EMStore::CommitSentMail(job->compose, job->outgoing, job->outgoingTraces, job->deliveredCount,
                            &result, unserved.CStr());
    job->booked = true;
    ZString::Format(text, "%s\n以下收件人投递失败，草稿已保留：%s\n已发送 %d 封", why,
                    unserved.CStr(), int(job->deliveredCount));
    // Still a rejection although part of the mail is out: for 3 messages with 1 delivered, the
    // text gives the cause, the two unserved recipient lists and the number sent.
    reply.Reject(code, text.CStr());
}

void AnswerSend(EMJob* job, ZWebReply& reply) {
    // The same two codes StartSendJob uses when a compose cannot be prepared, so the page sees one
    // code per kind for both stages.
    const char* code = job->kind == EMJob::kSingleSend ? "EQUICKREPLY" : "ESEND";
    if (!job->ok) {
        AnswerSendFailure(job, reply, code);
        return;
    }
    EMSendResult r;
    bool stored = EMStore::CommitSentMail(job->compose, job->outgoing, job->outgoingTraces,
                                          job->outgoingCount, &r);
    // Set before the result is looked at, so it holds even when the store could not save the mail.
    job->booked = true;
    // The mail has already left, so this gets a code of its own, distinct from a failed delivery.
    if (!stored) {
        ZString text;
        ZString::Format(text, "邮件已发送，但未能保存：%s", r.error.CStr());
        reply.Reject("ESTORE", text.CStr());
        return;
    }
    ZString first, status, transcript, bootstrap, json;
    Escaped(first, r.firstSentMsgId);
    Escaped(status, r.smtpStatusText);
    EMStore::GetBootstrapJson(bootstrap);
    if (job->kind == EMJob::kSingleSend) {
        ZString::Format(json,
                        "{\"ok\":true,\"sentMsgId\":\"%s\",\"smtpStatusText\":\"%s\","
                        "\"bootstrap\":%s}",
                        first.CStr(), status.CStr(), bootstrap.CStr());
    } else {
        Escaped(transcript, r.transcript);
        ZString::Format(json,
                        "{\"ok\":true,\"sentMessageCount\":%d,\"firstSentMsgId\":\"%s\","
                        "\"smtpStatusText\":\"%s\",\"protocolTranscript\":\"%s\","
                        "\"bootstrap\":%s}",
                        int(r.sentCount), first.CStr(), status.CStr(), transcript.CStr(),
                        bootstrap.CStr());
    }
    reply.Resolve(json.CStr());
}

// The local change was made; the answer lists what the server refused.
void AnswerPushes(EMJob* job, ZWebReply& reply) {
    ZString errors, bootstrap, json;
    int32_t failed = 0;
    for (int32_t i = 0; i < job->remoteActionCount; ++i) {
        const EMRemoteAction& a = job->remoteActions[i];
        // Only refused actions are listed. If 2 of 5 fail, remoteFailed is 2 and remoteErrors has
        // two entries, with a comma put before the second.
        if (a.ok) continue;
        ZString id, subject, text;
        Escaped(id, a.messageId);
        Escaped(subject, a.subject);
        Escaped(text, a.error);
        if (failed++ > 0) errors.AppendCString(",");
        ZString entry;
        ZString::Format(entry, "{\"id\":\"%s\",\"subject\":\"%s\",\"error\":\"%s\"}", id.CStr(),
                        subject.CStr(), text.CStr());
        errors.Append(entry);
    }
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(json,
                    "{\"ok\":true,\"affected\":%d,\"remoteFailed\":%d,\"remoteErrors\":[%s],"
                    "\"bootstrap\":%s}",
                    int(job->batchAffected), int(failed), errors.CStr(), bootstrap.CStr());
    reply.Resolve(json.CStr());
}

void AnswerUpdate(EMJob* job, ZWebReply& reply) {
    // The result is empty when no update runner is installed or the runner wrote nothing; the page
    // is then told that the check did not succeed.
    reply.Resolve(job->resultJson.IsEmpty()
                      ? "{\"ok\":true,\"checkedOk\":false,\"hasUpdate\":false}"
                      : job->resultJson.CStr());
}

} // namespace

// Does not release the reply; the caller drops its own reference afterwards.
void EMBridge::AnswerJob(EMJob* job, ZWebReply& reply) {
    switch (job->kind) {
    case EMJob::kTest:
        AnswerTest(job, reply);
        break;
    case EMJob::kSync:
        AnswerSync(job, reply);
        break;
    case EMJob::kSend:
    case EMJob::kSingleSend:
        AnswerSend(job, reply);
        break;
    case EMJob::kUpdate:
        AnswerUpdate(job, reply);
        break;
    case EMJob::kRemoteActions:
        AnswerPushes(job, reply);
        break;
    case EMJob::kImportEml:
        // The worker only read and parsed the file; storing the message happens inside this call,
        // on the UI thread.
        reply.Resolve(EmlLaunchAnswer(job->ok, job->emlRecord, job->emlFile, job->error).CStr());
        break;
    default:
        break;
    }
}
