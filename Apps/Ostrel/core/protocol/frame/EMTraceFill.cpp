/*
 * Fills the fields that traces of different protocols share, replacing null strings by empty ones
 * and deriving the id, the time and the duration from the clock.
 */
#include "EMAccount.h"
#include "EMNetworkError.h"
#include "EMProtoTrace.h"
#include "ZTime.h"

const char* EMProtocol::SecurityName(int32_t security) {
    return security == 0 ? "SSL/TLS" : security == 1 ? "STARTTLS" : "PLAIN";
}

void EMProtocol::FillTrace(EMProtoTrace* trace, const char* idPrefix, const EMAccount& account,
                           const char* protocol, const char* host, uint16_t port, int32_t security,
                           bool ok, int64_t startMs, const ZString& summary,
                           const ZString& transcript) {
    if (!trace) return;
    int64_t endMs = ZTime::NowMs();
    // The id is built from this same value, so two traces with one prefix in the same second get
    // the same id.
    trace->timestampSec = ZTime::NowUnix();
    ZString::Format(trace->id, "%s%lld", idPrefix ? idPrefix : "",
                    static_cast<long long>(trace->timestampSec));
    trace->accountId = account.id;
    trace->protocol.AssignCString(protocol ? protocol : "");
    trace->host.AssignCString(host ? host : "");
    trace->port = port;
    trace->security.AssignCString(SecurityName(security));
    trace->ok = ok;
    // Start 500 and end 500 give 0; start 500 and end 400 give 1.
    trace->durationMs = endMs < startMs ? 1 : endMs - startMs;
    trace->summary = summary;
    trace->transcript = transcript;
}
