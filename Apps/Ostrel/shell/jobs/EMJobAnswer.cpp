// The answer of every finished job, on the UI thread: the store takes the
// job's results, then the request is resolved or rejected.
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMStore.h"
#include "ZJson.h"

namespace {

void Escaped(ZString& out, const ZString& text) {
    ZJsonEscapeText(out, text);
}

// A failed test is still resolved, not rejected: ok is false and the page reads the reason and the
// transcript from the same JSON.
void AnswerTest(EMJob* job, ZWebReply& reply) {
    ZString summary, error, transcript, json;
    Escaped(summary, job->summary);
    Escaped(error, job->error);
    Escaped(transcript, job->transcript);
    ZString::Format(json, "{\"ok\":%s,\"summary\":\"%s\",\"error\":\"%s\",\"transcript\":\"%s\"}",
                    job->ok ? "true" : "false", summary.CStr(), error.CStr(), transcript.CStr());
    transcript.SecureClear();
    reply.Resolve(json.CStr());
}

void AnswerSync(EMJob* job, ZWebReply& reply) {
    if (!job->ok) {
        // The trace of a failed sync is kept in the store even though none of its messages are
        // taken in.
        EMStore::AppendProtoTrace(job->trace);
        reply.Reject("ESYNC", job->error.IsEmpty() ? "邮件同步失败" : job->error.CStr());
        return;
    }
    const char* id = job->account.id.CStr();
    // A demo job leaves the account's remote folder names as they are.
    if (!job->demo) EMStore::UpdateRemoteFolderNames(id, job->discoveredFolders);
    // Clamped to the size of the fetched array: a count of 12 with a capacity of 10 ingests 10
    // records instead of reading past the end.
    int32_t count =
        job->fetchedCount < job->fetchedCapacity ? job->fetchedCount : job->fetchedCapacity;
    int32_t n = EMStore::IngestSyncedMessages(id, job->fetched, count, job->trace, job->demo,
                                              job->fetchedEml);
    // The new-mail balloon goes through the host once the host has one.
    ZString bootstrap, json;
    // Read after the ingest, so the bootstrap already contains the new mail. It is JSON itself and
    // goes into the answer unquoted and unescaped.
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(json, "{\"ok\":true,\"newMailCount\":%d,\"bootstrap\":%s}", int(n),
                    bootstrap.CStr());
    reply.Resolve(json.CStr());
}

// "a@x；尚未发送：b@x, c@x": the message that failed, then those never tried.
void UnservedRecipients(ZString& out, const EMJob* job) {
    // The delivered messages are the first ones in the array, so their count is also the index of
    // the one that failed. With 5 outgoing and 2 delivered, index 2 is named first and 3 and 4
    // follow as not yet tried. The caller must make sure that deliveredCount is below
    // outgoingCount.
    int32_t failed = job->deliveredCount;
    out = job->outgoing[failed].toList;
    for (int32_t i = failed + 1; i < job->outgoingCount; ++i) {
        out.AppendCString(i == failed + 1 ? "；尚未发送：" : ", ");
        out.Append(job->outgoing[i].toList);
    }
}

void AnswerSendFailure(EMJob* job, ZWebReply& reply, const char* code) {
    const char* why = job->error.IsEmpty() ? "邮件投递失败" : job->error.CStr();
    // Without a partial delivery there is no split to report, so the reason alone goes back. The
    // upper bound also keeps UnservedRecipients inside the outgoing messages.
    if (job->deliveredCount <= 0 || job->deliveredCount >= job->outgoingCount) {
        reply.Reject(code, why);
        return;
    }
    // Some messages went out: book them and keep the draft.
    ZString unserved, text;
    UnservedRecipients(unserved, job);
    EMSendResult result;
    // Passes only the delivered messages, which stand at the front of outgoing, together with the
    // list of those not served. The request is rejected afterwards all the same, so the page sees
    // a partial send as a failure.
    EMStore::CommitSentMail(job->compose, job->outgoing, job->outgoingTraces, job->deliveredCount,
                            &result, unserved.CStr());
    ZString::Format(text, "%s\n以下收件人投递失败，草稿已保留：%s\n已发送 %d 封", why,
                    unserved.CStr(), int(job->deliveredCount));
    reply.Reject(code, text.CStr());
}

void AnswerSend(EMJob* job, ZWebReply& reply) {
    const char* code = job->kind == EMJob::kSingleSend ? "EQUICKREPLY" : "ESEND";
    if (!job->ok) {
        AnswerSendFailure(job, reply, code);
        return;
    }
    EMSendResult r;
    // The mail has already gone out at this point. A store failure therefore gets its own code and
    // a text saying that the mail was sent, so that it is not taken for a failed delivery.
    if (!EMStore::CommitSentMail(job->compose, job->outgoing, job->outgoingTraces,
                                 job->outgoingCount, &r)) {
        ZString text;
        ZString::Format(text, "邮件已发送，但未能保存：%s", r.error.CStr());
        reply.Reject("ESTORE", text.CStr());
        return;
    }
    ZString first, status, transcript, bootstrap, json;
    Escaped(first, r.firstSentMsgId);
    Escaped(status, r.smtpStatusText);
    EMStore::GetBootstrapJson(bootstrap);
    // A single send answers with one message id; a full send adds the number of messages and the
    // protocol transcript.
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

void AnswerUpdate(EMJob* job, ZWebReply& reply) {
    // The result goes out as the job left it. An empty one still resolves, with checkedOk false,
    // so a check that brought nothing back is not a rejection.
    reply.Resolve(job->resultJson.IsEmpty()
                      ? "{\"ok\":true,\"checkedOk\":false,\"hasUpdate\":false}"
                      : job->resultJson.CStr());
}

} // namespace

// The reply is only borrowed and is not released here. Kinds without a case, such as the flag push
// and the .eml import, leave it unanswered in this function.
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
    default:
        break;
    }
}
