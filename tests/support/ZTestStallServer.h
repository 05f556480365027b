// A peer that accepts and never reads (tests/support/stall_server.py), so
// a client's writes stall: for the tests of write time-outs, plain or, with
// a certificate and key (PEM), after a completed TLS handshake. Each
// stalled connection logs "stalled N".
#pragma once

#include <cstdint>
#include <string>

#include "ZTestServer.h"

namespace ztest {

ServerSpec StallServerSpec(const std::string& name, const std::string& certPath = "",
                           const std::string& keyPath = "");

// A write that stalled ended by its time-out: not before it, and within a
// tenth more plus slackMs (the scheduling of a loaded machine).
void ExpectEndedByTimeOut(int64_t elapsedMs, int64_t timeoutMs, int64_t slackMs);

} // namespace ztest
