// Which stored messages the IMAP sync of an account reads: those of the
// inbox on its server.
#pragma once

#include "EMMessage.h"
#include "EMStoreIdText.h"
#include "ZString.h"

// INBOX, or none (mail stored before remote folders were kept came from
// the inbox).
inline bool EMIsServerInbox(const ZString& remoteFolder) {
    return remoteFolder.IsEmpty() || EMIsText(remoteFolder, "INBOX");
}

inline bool EMInServerInbox(const EMMessage& m, const ZString& accountId) {
    return m.accountId == accountId && EMIsServerInbox(m.remoteFolder);
}
