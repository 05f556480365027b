// Building the flag pushes of message commands from the store, before the
// store changes: only IMAP messages with a UID whose account is IMAP.
#pragma once

#include <cstdint>

struct EMMessage;
struct EMRemoteAction;

namespace EMBridge {

// True with the action filled (a copy of the account) when the message
// can be pushed. A message that lost its UID in a renumbering is filled
// already refused (error set): the answer says so, nothing is sent.
bool FillRemoteAction(const EMMessage& message, const char* action, const char* argument,
                      EMRemoteAction* out);
// Whether action is one the server also receives.
bool IsServerSideAction(const char* action);

} // namespace EMBridge
