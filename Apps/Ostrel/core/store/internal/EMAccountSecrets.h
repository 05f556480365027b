// The secret files of accounts: secrets/<safe id>.sec holds the password or
// token, secrets/<safe id>.proxy.sec the proxy password, each sealed for
// the user by ZSecretStore. Demo accounts never have files. Without a
// usable secret store the secrets live in memory only; a file that cannot
// be written or removed is logged (by path, never the secret) and the
// secret stays in memory.
#pragma once

#include "EMAccount.h"
#include "ZString.h"

// One of "acc-work", "acc-vip", "acc-pop3", byte for byte.
bool EMIsDemoAccount(const ZString& id);
// Seals the account's non-empty secrets into their files.
void EMWriteSecrets(const EMAccount& account);
void EMRemoveProxySecret(const ZString& id);
// Both files.
void EMRemoveSecrets(const ZString& id);
