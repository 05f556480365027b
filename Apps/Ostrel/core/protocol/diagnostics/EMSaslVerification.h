// The SASL self-check of the demo accounts: the five client mechanisms of
// ZSASL (PLAIN, LOGIN, CRAM-MD5, SCRAM-SHA-256, XOAUTH2) each answered by a
// verifier computed here, with no network, and a readable transcript of the
// exchanges. No transcript line shows a value computed from the password or
// the bearer token: those read "********".
#pragma once

#include "ZString.h"

namespace EMProtocol {

// Runs the five exchanges in order and stops at the first that fails. A
// null or empty user is the demo sender, a null or empty password the demo
// password. The transcript (may be null) goes out only when all five
// passed.
bool VerifySaslMechanisms(const char* user, const char* password, ZString* transcript);

} // namespace EMProtocol
