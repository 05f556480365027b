// The JSON report of the protocol diagnostics, written with its fixed
// template: every text escaped, durationMs at least 1.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMDiagnosticCheck {
    bool ok = false;
    ZString summary;
    ZString transcript;
};

// The checks in report order: SASL, SMTP, IMAP4rev1, POP3. The SASL check's
// summary is the fixed one, whatever it holds. ok is true when all four are.
void EMWriteDiagnosticsReport(ZString& out, int64_t durationMs, const EMDiagnosticCheck* checks);
