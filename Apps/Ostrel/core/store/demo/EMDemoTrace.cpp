// The demo workspace's one protocol trace: the SASL self-check.
#include "EMDemoParts.h"
#include "EMDemoValues.h"
#include "EMSaslVerification.h"
#include "EMStore.h"

// Runs the SASL check on the demo work credentials and stores its transcript and outcome as one
// trace. The new trace is appended, so the one with the same id is removed first and a second run
// leaves a single copy. Host, port and duration are set values, not measurements.
void EMDemoTrace(int64_t base) {
    EMStoreTable<EMProtoTrace>& traces = EMStoreState().protoTraces;
    int32_t at = EMStoreFindId(traces, "tr-init-sasl");
    if (at >= 0) EMStore::RemoveProtoTraceAt(at);
    EMProtoTrace t;
    t.id = EMDemoText("tr-init-sasl");
    t.timestampSec = base - 60;
    t.accountId = EMDemoText("acc-work");
    t.protocol = EMDemoText("SASL");
    t.host = EMDemoText(kEMDemoImapHost);
    t.port = 993;
    t.security = EMDemoText("SSL/TLS");
    t.ok = EMProtocol::VerifySaslMechanisms(kEMDemoWorkOwner.email, kEMDemoWorkPassword,
                                            &t.transcript);
    t.durationMs = 2;
    t.summary = EMDemoText(
        t.ok ? "SASL 5 种认证机制 (PLAIN / LOGIN / CRAM-MD5 / SCRAM-SHA-256 / XOAUTH2) 预检通过"
             : "SASL 认证机制预检未通过");
    EMStore::AppendProtoTrace(t);
}
