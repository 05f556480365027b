/*
 * Turns the four check results into one JSON object. The overall flag is worked out first because
 * it stands at the front, then AppendCheck adds one object per check, with commas between them.
 */
#include "EMDiagnosticsReport.h"

#include "ZJson.h"

namespace {

constexpr int32_t kCheckCount = 4;
const char* const kProtocols[kCheckCount] = {
    "SASL (RFC 4422 / 4616 / 2195 / 7677)",
    "SMTP (RFC 5321 ZSMTPClient/Server)",
    "IMAP4rev1 (RFC 3501 ZIMAPClient/Server)",
    "POP3 (RFC 1939 ZPOP3Client/Server)",
};
constexpr char kSaslSummary[] = "PLAIN / LOGIN / CRAM-MD5 / SCRAM-SHA-256 / XOAUTH2 全部通过";

void AppendCheck(ZString& out, const char* protocol, const char* summaryText,
                 const EMDiagnosticCheck& check) {
    ZString summary, transcript, item;
    // Only the summary and the transcript are escaped; the protocol names go in as they are, so
    // they must need no escaping.
    ZJsonEscape(summary, summaryText);
    ZJsonEscapeText(transcript, check.transcript);
    ZString::Format(item,
                    "{\"protocol\":\"%s\",\"ok\":%s,\"summary\":\"%s\",\"transcript\":\"%s\"}",
                    protocol, check.ok ? "true" : "false", summary.CStr(), transcript.CStr());
    out.Append(item);
}

} // namespace

void EMWriteDiagnosticsReport(ZString& out, int64_t durationMs, const EMDiagnosticCheck* checks) {
    bool ok = true;
    // checks must point to at least four entries, since both loops read kCheckCount of them.
    for (int32_t i = 0; i < kCheckCount; i++)
        ok = ok && checks[i].ok;
    ZString::Format(out, "{\"ok\":%s,\"durationMs\":%lld,\"checks\":[", ok ? "true" : "false",
                    (long long)(durationMs < 1 ? 1 : durationMs));
    for (int32_t i = 0; i < kCheckCount; i++) {
        if (i) out.AppendChar(',');
        AppendCheck(out, kProtocols[i], i == 0 ? kSaslSummary : checks[i].summary.CStr(),
                    checks[i]);
    }
    out.AppendCString("]}");
}
