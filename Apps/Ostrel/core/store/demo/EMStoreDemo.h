// The demo workspace: three demo accounts with seeded mail, folders, tags,
// contacts, signatures, stationery, events and rules, served without any
// network by the in-process servers.
#pragma once

#include <cstdint>

#include "EMAccount.h"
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

// What every path that makes up the message a demo account's server
// delivers at a sync gives it: the sender "邮件服务系统"
// <postmaster@host>, the account as recipient, the date nowUnix and the
// Message-ID "<sync.<nowUnix>@host>". The caller adds subject and bodies.
void StartDemoArrival(EMMessage& out, const EMAccount& account, const char* host, int64_t nowUnix);
// True when a sync brought the message (the in-process server's
// "imap-uid-" or "pop3-uidl-" number) and its sender and Message-ID are
// those StartDemoArrival gives, or "<sync@host>", which the page's sync
// wrote before. Of a demo account's mail only such a message's file is the
// demo's own, removed at the next start; anything else there (an imported
// file, a draft, a sent copy) is the user's.
bool IsDemoArrival(const EMMessage& message);

} // namespace EMStore
