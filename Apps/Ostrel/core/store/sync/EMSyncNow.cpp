// A whole sync on the calling thread: job, then ingest.
#include "EMDemoValues.h"
#include "EMMimeWriter.h"
#include "EMNetworkError.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMStoreSync.h"
#include "EMSyncJob.h"
#include "ZJson.h"
#include "ZTime.h"

#include <new>

namespace {

// Sizes the arrays in Fetched and is also the limit given to the sync job, so one constant keeps
// the job within them.
constexpr int32_t kFetchAtMost = 10;

// The one message the in-process server of a demo account serves.
ZBytes DemoPayload(const EMAccount& account, const char* host) {
    EMMessage m;
    EMStore::StartDemoArrival(m, account, host, ZTime::NowUnix());
    ZString::Format(m.subject, "【同步到达】来自 %s (%s) 的实时线协议投递验证", host,
                    account.recvProto == kEMRecvPop3 ? "POP3" : "IMAP4rev1");
    m.textBody = ZString::FromCString("你好！这封邮件通过线协议状态机同步到达，并已作为标准 RFC "
                                      "5322 .eml 文件保存在本地 eml/ 目录。");
    m.htmlBody = ZString::FromCString(
        "<p>你好！这封邮件通过线协议状态机同步到达，并已作为标准 <code>RFC 5322 .eml</code> "
        "文件持久化保存在本地 <code>eml/</code> 目录。</p>");
    return EMMime::BuildEml(m);
}

// What the account's store holds: every inbox UID (a shorter list would
// make the job fetch again what lies below it), their UIDVALIDITY, and the
// POP3 uids.
struct KnownState {
    uint32_t* uids = nullptr;
    int32_t uidCount = 0;
    EMKnownEnvelope* envelopes = nullptr;
    ZArray renumbered = {};
    // Borrows envelopes, pop3Uids and renumbered from this struct, so the struct has to outlive
    // the sync job that reads them.
    EMSyncState sync;
    ZString* pop3Uids = nullptr;

    ~KnownState() {
        delete[] uids;
        delete[] envelopes;
        delete[] pop3Uids;
        renumbered.FreeData();
    }
};

// A failed allocation does not stop the sync: it leaves that part of the state at its default, and
// the job is told less.
void ReadKnownState(KnownState& k, const EMAccount& account) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    k.uids = new (std::nothrow) uint32_t[size_t(messages.count) + 1];
    if (k.uids)
        k.uidCount = EMStore::GetKnownImapUids(account.id.CStr(), k.uids, messages.count + 1);
    k.sync.uidValidity = EMStore::GetKnownUidValidity(account.id.CStr());
    k.envelopes = new (std::nothrow) EMKnownEnvelope[size_t(messages.count) + 1];
    if (k.envelopes)
        k.sync.envelopeCount =
            EMStore::GetKnownEnvelopes(account.id.CStr(), k.envelopes, messages.count + 1);
    k.sync.envelopes = k.envelopes;
    // The array collects flat pairs of old and new UID; the job gets it only when it has storage.
    if (k.renumbered.Init(4, 0)) k.sync.renumbered = &k.renumbered;
    if (account.recvProto != kEMRecvPop3 || messages.count == 0) return;
    k.pop3Uids = new (std::nothrow) ZString[size_t(messages.count)];
    if (!k.pop3Uids) return;
    k.sync.pop3UidCount = EMStore::GetKnownPop3Uids(account.id.CStr(), k.pop3Uids, messages.count);
    k.sync.pop3Uids = k.pop3Uids;
}

void ResultJson(ZString& out, int32_t added, const EMProtoTrace& t) {
    ZString protocol, host, summary, transcript;
    // Each text is escaped into its own string first, as a quote or line break in a transcript
    // would otherwise break the JSON string it is put into.
    ZJsonEscapeText(protocol, t.protocol);
    ZJsonEscapeText(host, t.host);
    ZJsonEscapeText(summary, t.summary);
    ZJsonEscapeText(transcript, t.transcript);
    ZString::Format(out,
                    "{\"ok\":true,\"newMailCount\":%d,\"protocol\":\"%s\",\"host\":\"%s\","
                    "\"port\":%u,\"summary\":\"%s\",\"transcript\":\"%s\"}",
                    added, protocol.CStr(), host.CStr(), unsigned(t.port), summary.CStr(),
                    transcript.CStr());
}

struct Fetched {
    EMMessage messages[kFetchAtMost];
    ZBytes raw[kFetchAtMost];
    int32_t count = 0;
};

} // namespace

namespace EMStore {

bool SyncAccountNow(const char* accountId, int32_t* outCount, ZString* outJson, ZString* error) {
    if (outCount) *outCount = 0;
    EMAccount account;
    if (!FindAccount(accountId, &account)) return EMFail(error, "Account not found");
    const char* host =
        account.recvHost.IsEmpty() ? kEMDemoPlaceholderHost : account.recvHost.CStr();
    bool simulated = EMProtocol::IsSimulatedAccount(&account, account.recvHost.CStr());
    ZBytes payload = simulated ? DemoPayload(account, host) : ZBytes();
    auto* known = new (std::nothrow) KnownState;
    auto* fetched = new (std::nothrow) Fetched;
    bool ok = known && fetched;
    if (!ok) EMFail(error, "Out of memory");
    // A simulated account skips this, so its job runs with no known UIDs: uidCount stays 0 and a
    // null list is passed.
    if (ok && !simulated) ReadKnownState(*known, account);
    EMAccount folderNames;
    EMProtoTrace trace;
    // Kept aside because the job gets a pointer to this state and can replace uidValidity;
    // renumbering needs both the old value and the new one.
    uint32_t knownValidity = ok ? known->sync.uidValidity : 0;
    if (ok) {
        known->sync.rawMessages = fetched->raw;
        ok = EMProtocol::SyncAccount(account, simulated ? &payload : nullptr, simulated,
                                     fetched->messages, kFetchAtMost, &fetched->count, &trace,
                                     error, known->uidCount ? known->uids : nullptr,
                                     known->uidCount, &folderNames, &known->sync);
        // Runs even after a failed sync and before any ingest, so that fetched mail meets records
        // that already carry their new UIDs. The pairs lie flat as from, to, so a count of 6 means
        // 3 pairs; an inbox record without a pair loses its UID and waits.
        if (known->sync.uidValidityChanged)
            RenumberInbox(account.id.CStr(), knownValidity, known->sync.uidValidity,
                          static_cast<const uint32_t*>(known->renumbered.data),
                          int32_t(known->renumbered.count / 2));
        // Has to follow the renumbering, which is what sets records waiting: only those take the
        // size and digest the job read from their files.
        KeepWaitingDigests(account.id.CStr(), known->envelopes, known->sync.envelopeCount);
        // A sync cut short still books what arrived whole.
        if (!ok && fetched->count == 0) AppendProtoTrace(trace);
        // ok stays false here, so the caller still sees a failure and a count of 0, though whole
        // mails went to the store.
        if (!ok && fetched->count > 0)
            IngestSyncedMessages(account.id.CStr(), fetched->messages, fetched->count, trace,
                                 simulated, fetched->raw);
        if (!ok) NoteSyncFailure(account.id.CStr(), error ? error->CStr() : nullptr);
    }
    if (ok) {
        if (!simulated) UpdateRemoteFolderNames(account.id.CStr(), folderNames);
        ZString unkept;
        int32_t added = IngestSyncedMessages(account.id.CStr(), fetched->messages, fetched->count,
                                             trace, simulated, fetched->raw, &unkept);
        if (outCount) *outCount = added;
        // Mail that could not be kept turns the sync into a failure; outCount is already set by
        // then, but no JSON is written.
        ok = !NoteUnkeptMail(account.id.CStr(), unkept, error);
        if (ok && outJson) ResultJson(*outJson, added, trace);
    }
    delete known;
    delete fetched;
    return ok;
}

} // namespace EMStore
