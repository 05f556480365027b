#include "EMConnectionTest.h"

#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "EMNetworkError.h"
#include "EMSaslVerification.h"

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

} // namespace

namespace EMProtocol {

bool TestConnection(const EMAccount& account, ZString* summary, ZString* transcript,
                    ZString* error) {
    if (IsSimulatedAccount(&account, account.recvHost.CStr()))
        return TestSimulated(account, summary, transcript, error);
    if (!CheckServerHost(account.recvHost.CStr(), error)) return false;
    return false;
}

} // namespace EMProtocol
