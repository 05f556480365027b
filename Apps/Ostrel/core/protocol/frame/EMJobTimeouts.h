// How long the account jobs wait for a server at the steps where giving up
// too early misreports what happened: SMTP by the limits of RFC 5321
// (4.5.3.2), so a send is not reported failed while the server is still
// taking it, and the IMAP sync's wait for each fetched message. Tests
// shorten them; the product never changes them.
#pragma once

#include <cstdint>

struct EMJobTimeouts {
    uint32_t smtpGreetingMs = 5 * 60 * 1000;
    uint32_t smtpMailMs = 5 * 60 * 1000;
    uint32_t smtpRcptMs = 5 * 60 * 1000;
    uint32_t smtpDataMs = 2 * 60 * 1000;   // the reply to DATA
    uint32_t smtpBlockMs = 3 * 60 * 1000;  // each block of the body written
    uint32_t smtpFinalMs = 10 * 60 * 1000; // the reply after the final dot
    uint32_t imapFetchMs = 12000;          // each fetched message's answer
};

namespace EMProtocol {

// The time-outs in force.
const EMJobTimeouts& JobTimeouts();
// Tests only: replaces the time-outs until called again; null restores the
// defaults. Set it while no job runs.
void SetJobTimeoutsForTest(const EMJobTimeouts* timeouts);

} // namespace EMProtocol
