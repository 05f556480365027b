// A whole send on the calling thread: build, submit, book.
#include "EMComposeParts.h"
#include "EMSendJob.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreError.h"

#include <new>

namespace {

// The batch limit sizes both arrays of Outgoing and is passed to BuildOutgoingMessages as its
// capacity, so the three must change together.
constexpr int32_t kMaxOutgoing = 32;

// Keeps the server's bytes as the message file (demo mail stays in memory).
void KeepDelivered(EMMessage& m, const EMAccount& account, const ZBytes& eml) {
    // Set before the early return, so demo mail gets its size too. It must happen before
    // CommitSentMail, which copies the record into the store.
    m.sizeBytes = uint64_t(eml.Size());
    if (EMStoreState().emlDir.IsEmpty() || EMStore::IsDemoAccountId(account.id.CStr())) return;
    ZString path;
    EMStore::MessageFilePath(path, m.id.CStr());
    EMStore::WriteFilePlain(path.CStr(), eml.Data(), eml.Size());
}

// "a@x (失败)；尚未发送：b@x, c@x" for the message that failed and the rest.
void FailedRecipients(ZString& out, const EMMessage* messages, int32_t failed, int32_t count) {
    // Messages before the failed one were accepted and are left out. With failed 1 and count 4,
    // the text holds the To list of message 1, the label, then those of 2 and 3 joined by ", ".
    out = messages[failed].toList;
    for (int32_t i = failed + 1; i < count; i++) {
        out.AppendCString(i == failed + 1 ? "；尚未发送：" : ", ");
        out.Append(messages[i].toList);
    }
}

struct Outgoing {
    EMAccount account;
    EMMessage messages[kMaxOutgoing];
    EMProtoTrace traces[kMaxOutgoing];
    int32_t count = 0;
};

} // namespace

namespace EMStore {

bool SendComposedMail(const EMCompose& compose, EMSendResult* result) {
    EMSendResult local;
    EMSendResult& r = result ? *result : local;
    r.ok = false;
    r.sentCount = 0;
    auto* o = new (std::nothrow) Outgoing; // ~100 KiB of records: not on the caller's stack
    if (!o) return EMFail(&r.error, "Out of memory");
    bool ok =
        BuildOutgoingMessages(compose, &o->account, o->messages, kMaxOutgoing, &o->count, &r.error);
    for (int32_t i = 0; ok && i < o->count; i++) {
        ZBytes eml;
        ZString jobError;
        if (EMProtocol::SendMail(o->account, o->messages[i], &eml, &o->traces[i], &jobError)) {
            KeepDelivered(o->messages[i], o->account, eml);
            continue;
        }
        // CommitSentMail is handed only the traces before index i, so the failing message's trace
        // has to be stored here.
        AppendProtoTrace(o->traces[i]);
        ZString failed;
        FailedRecipients(failed, o->messages, i, o->count);
        // The index of the failure is also the number of messages accepted before it: a failure at
        // i = 2 books messages 0 and 1, one at i = 0 books nothing.
        if (i > 0) CommitSentMail(compose, o->messages, o->traces, i, &r, failed.CStr());
        // Written after CommitSentMail, which sets its own error text in the same result; this one
        // adds the job's reason.
        ZString::Format(r.error, "%s\n以下收件人投递失败，草稿已保留：%s", jobError.CStr(),
                        failed.CStr());
        ok = false;
    }
    if (ok) ok = CommitSentMail(compose, o->messages, o->traces, o->count, &r);
    delete o;
    return ok;
}

bool QuickReplyMail(const char* messageId, const char* replyText, bool replyAll,
                    EMSendResult* result) {
    EMCompose compose;
    ZString error;
    if (BuildQuickReply(messageId, replyText, replyAll, &compose, &error))
        return SendComposedMail(compose, result);
    // SendComposedMail fills the result itself, so only a reply that could not be built is
    // reported here.
    if (result) {
        result->ok = false;
        result->sentCount = 0;
        result->error = error;
    }
    return false;
}

} // namespace EMStore
