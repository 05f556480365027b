// The connection test of an account's settings: can its receive server be
// reached and logged in to, and does its inbox open?
//
// Demo accounts never reach a network: their test is the SASL
// self-verification, run with the account's address and the diagnostics
// password (never the account's own secret), after the proxy lines the
// account's settings would produce. Real servers get the sync job in its
// test-only form under the connection-test token: connect, TLS, greeting,
// STARTTLS or STLS, login, SELECT INBOX or STAT, LOGOUT or QUIT; no LIST,
// FETCH or RETR, and no protocol trace. A newer test cancels a running one
// through that token (CancelConnectionTests, RenewTestCancelToken).
#pragma once

#include "ZString.h"

struct EMAccount;

namespace EMProtocol {

// True when the server was reached and logged in to and its inbox opened.
// Outputs may be null. On success *summary gets the one-line result; the
// transcript goes out on success and, for real servers, on failure too;
// *error gets the user text of a failure. A non-demo account without a
// receive host fails with the "no server configured" text.
bool TestConnection(const EMAccount& account, ZString* summary, ZString* transcript,
                    ZString* error);

} // namespace EMProtocol
