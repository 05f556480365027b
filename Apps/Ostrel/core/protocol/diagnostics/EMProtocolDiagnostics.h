// The protocol diagnostics: proves without any network that the protocol
// stack works end to end. The SASL self-verification, then a diagnostic
// message (with a line that starts with a period) sent through the
// in-process SMTP server, then fetched back through the in-process IMAP4rev1
// and POP3 servers. The diagnostic account uses the demo host names, so
// every job takes the simulated path.
#pragma once

#include "ZString.h"

namespace EMProtocol {

// Writes the report into out, compact JSON:
// {"ok":..,"durationMs":..,"checks":[{"protocol","ok","summary","transcript"}
// x 4]} for SASL, SMTP, IMAP4rev1 and POP3; ok is true when all four
// passed, durationMs is at least 1. A failed check carries the failing
// job's error text as its summary. accountId null or empty: "acc-work".
void RunFullProtocolDiagnosticsJson(ZString& out, const char* accountId);

} // namespace EMProtocol
