#include "EMConnectionTest.h"

#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "EMNetworkError.h"
#include "EMSaslVerification.h"
#include "EMSyncJob.h"

namespace {

bool TestSimulated(const EMAccount& account, ZString* summary, ZString* transcript,
                   ZString* error) {
    const char* host = account.recvHost.CStr();
    uint16_t port = account.recvPort ? account.recvPort : 993;
    ZString lines, sasl;
    EMProtocol::AppendSimulatedProxyTranscript(account, host, port, lines);
    if (!EMProtocol::VerifySaslMechanisms(account.email.CStr(), kEMDiagnosticsPassword, &sasl)) {
        if (error) error->AssignCString(kEMTextSaslVerifyFailed);
        return false;
    }
    lines.Append(sasl);
    if (summary)
        ZString::Format(*summary, kEMTextTestPassed, host[0] ? host : kEMDemoImapHost,
                        unsigned(port));
    if (transcript) *transcript = lines;
    return true;
}

// A test stopped by a newer one says so, whichever step the cancellation
// reached (a read that was woken reports its own failure).
void TestBody(EMJobContext* frame) {
    EMProtocol::SyncCoroutine(frame);
    if (!frame->ok && EMProtocol::IsJobCancelled()) frame->error.AssignCString(kEMTextJobCancelled);
}

// The sync job with testOnly: log in, open the inbox, fetch nothing, no
// output slots, no known UIDs, no folder names and no trace.
bool TestReal(const EMAccount& account, ZString* summary, ZString* transcript, ZString* error) {
    EMSyncJobContext context;
    context.frame.account = &account;
    context.frame.job = &context;
    context.testOnly = true;
    bool ok = EMProtocol::RunJob(kEMJobTest, &context.frame, TestBody, kEMTextTestSpawnFailed,
                                 kEMTextJobCancelled);
    if (transcript) *transcript = context.transcript;
    if (ok && summary) *summary = context.summary;
    if (!ok && error) *error = context.frame.error;
    return ok;
}

} // namespace

namespace EMProtocol {

bool TestConnection(const EMAccount& account, ZString* summary, ZString* transcript,
                    ZString* error) {
    if (IsSimulatedAccount(&account, account.recvHost.CStr()))
        return TestSimulated(account, summary, transcript, error);
    if (!CheckServerHost(account.recvHost.CStr(), error)) return false;
    return TestReal(account, summary, transcript, error);
}

} // namespace EMProtocol
