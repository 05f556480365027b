/*
 * Syncs one account either from in-process data or over the network, and reports both outcomes the
 * same way. The entry point puts the caller's buffers into one context, which the chosen path
 * fills and from which the message count is copied back. On the network path the job runs
 * SyncCoroutine on that context, and the trace and error text are then taken from it.
 */
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMNetworkError.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"
#include "ZTime.h"

namespace {

// One reason is enough: a non-empty payload keeps even a real account off the network, while an
// empty one decides nothing.
bool Simulated(const EMAccount& account, const ZBytes* payload, bool demo) {
    return (payload && payload->Size() > 0) || demo ||
           EMProtocol::IsSimulatedAccount(&account, account.recvHost.CStr());
}

bool SimulatedSync(EMSyncJobContext& context, const ZBytes* payload, EMProtoTrace* trace,
                   ZString* error, int64_t startMs) {
    if (context.frame.account->passwordOrToken.IsEmpty()) {
        if (error) error->AssignCString("Account password or token is missing");
        return false;
    }
    // Every protocol value other than POP3 is handled as IMAP.
    if (context.frame.account->recvProto == kEMRecvPop3)
        return EMSimulatedPop3Sync(context, payload, trace, error, startMs);
    return EMSimulatedImapSync(context, payload, trace, error, startMs);
}

bool RealSync(EMSyncJobContext& context, EMProtoTrace* trace, ZString* error, int64_t startMs) {
    const EMAccount& account = *context.frame.account;
    // A refused host returns before the job starts, so the trace stays unfilled.
    if (!EMProtocol::CheckServerHost(account.recvHost.CStr(), error)) return false;
    // SyncCoroutine finds its context only through this pointer, so it must be set before RunJob.
    context.frame.job = &context;
    bool ok = EMProtocol::RunJob(kEMJobSync, &context.frame, EMProtocol::SyncCoroutine,
                                 kEMTextSyncSpawnFailed, kEMTextJobCancelled);
    bool pop3 = account.recvProto == kEMRecvPop3;
    uint16_t port = pop3 ? EMProtocol::Pop3Port(account) : EMProtocol::ImapPort(account);
    EMProtocol::FillTrace(trace, "tr-net-", account, pop3 ? "POP3" : "IMAP4rev1",
                          account.recvHost.CStr(), port, account.recvSecurity, ok, startMs,
                          ok ? context.summary : context.frame.error, context.transcript);
    if (!ok && error) *error = context.frame.error;
    return ok;
}

} // namespace

bool EMProtocol::SyncAccount(const EMAccount& account, const ZBytes* demoPayload, bool demo,
                             EMMessage* messages, int32_t capacity, int32_t* outCount,
                             EMProtoTrace* trace, ZString* error, const uint32_t* knownUids,
                             int32_t knownCount, EMAccount* folderNames, EMSyncState* state) {
    if (outCount) *outCount = 0;
    int64_t startMs = ZTime::NowMs();
    EMSyncJobContext context;
    context.frame.account = &account;
    context.messages = messages;
    // A null array or a negative capacity becomes 0, so the later steps see a capacity above 0
    // only with a real array; the known UIDs below follow the same rule.
    context.capacity = messages && capacity > 0 ? capacity : 0;
    context.knownUids = knownUids;
    context.knownCount = knownUids && knownCount > 0 ? knownCount : 0;
    context.folderNames = folderNames;
    context.state = state;
    bool ok = Simulated(account, demoPayload, demo)
                  ? SimulatedSync(context, demoPayload, trace, error, startMs)
                  : RealSync(context, trace, error, startMs);
    // Copied after a failure too, so a non-zero count does not by itself mean the sync succeeded.
    if (outCount) *outCount = context.count;
    return ok;
}

uint16_t EMProtocol::Pop3Port(const EMAccount& account) {
    if (account.recvPort) return account.recvPort;
    return account.recvSecurity == kEMSecurityTls ? 995 : 110;
}
