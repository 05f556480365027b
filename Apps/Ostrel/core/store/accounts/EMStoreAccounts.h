// Mail accounts: creating, updating and deleting them, and the remote
// folder names a sync finds. An account's two secrets (password or token,
// proxy password) never go to the settings file: each is sealed into a file
// of its own, secrets/<safe id>.sec and secrets/<safe id>.proxy.sec. The
// demo accounts ("acc-work", "acc-vip", "acc-pop3") live in memory only.
#pragma once

#include "EMAccount.h"
#include "ZString.h"

namespace EMStore {

// Stores a copy of the account. An empty id makes a new account with a fresh
// "acc-<n>" id; a stored id updates that account; a demo id that is not
// stored yet makes that demo account. On the way:
//   - empty hosts, zero ports and an empty providerId come from the
//     provider preset of the address;
//   - username defaults to the address, avatarColor to "#2563EB" and
//     lastStatus to "已配置就绪";
//   - non-empty secrets are sealed into their files (not for demo ids);
//   - an update keeps the stored password when the given one is empty, and
//     the stored proxy password unless proxyType is 0, which removes it and
//     its file; fields the caller left empty (avatarColor, providerId,
//     username, signature ids, remote folder names, lastStatus) and a
//     lastSyncSec of 0 keep their stored values.
// Refused with an error text, before any file is written: a non-empty id
// that names no stored account (unless a demo id), no e-mail address, an
// address another account already has (the same address, ignoring case),
// a new account when 32 exist. Saves (demo ids: not); *outId (optional)
// receives the id.
bool SaveAccount(const EMAccount& account, ZString* outId, ZString* error = nullptr);

// Deletes the first account with the id: its secret files, its stored
// secrets (wiped), its messages and their message files. Contacts, events,
// rules and folders are shared and stay. Recounts and saves. False for null
// or "" or an id no account has.
bool DeleteAccount(const char* id);

// Takes each of the five remote folder names (Sent, Drafts, Trash, Spam,
// Archive) that `found` holds and that differs from the stored one, and
// saves when any changed. Nothing for an id no account has.
void UpdateRemoteFolderNames(const char* id, const EMAccount& found);

} // namespace EMStore
