// The demo workspace: three demo accounts with seeded mail, folders, tags,
// contacts, signatures, stationery, events and rules, served without any
// network by the in-process servers.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZString.h"

namespace EMStore {

// Puts the demo workspace into the store beside the user's records: every
// demo record has a fixed id and replaces an earlier one with that id, so
// provisioning twice leaves one copy, and no user record, file or id is
// touched (the id counter only goes up). The system folders take their
// demo English names. Does not save. Always true.
bool ProvisionDemoWorkspace();
// The same with the clock reading nowUnix.
bool ProvisionDemoWorkspaceAt(int64_t nowUnix);

// The Message-ID of the message a demo account's server makes up at a
// sync: "<sync.<unix time>@<host>>", sent by "postmaster@<host>".
void DemoArrivalMessageId(ZString& out, int64_t nowUnix, const char* host);
// True when the message's sender and Message-ID are those of such a
// message. Of a demo account's mail only such a message's file is the
// demo's own, removed at the next start; anything else there (an imported
// file, a draft) is the user's.
bool IsDemoArrival(const EMMessage& message);

} // namespace EMStore
