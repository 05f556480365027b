// The secret files of accounts: secrets/<safe id>.sec holds the password or
// token, secrets/<safe id>.proxy.sec the proxy password, each sealed for
// the user by ZSecretStore. Demo accounts never have files. Without a
// usable secret store the secrets live in memory only; a file that cannot
// be written or removed is logged (by path, never the secret) and the
// secret stays in memory. A sealed file that cannot be opened is never
// changed: the user is told to enter that secret again.
#pragma once

#include "EMAccount.h"
#include "ZString.h"

// The status of an account ready to use.
inline constexpr char kEMTextAccountReady[] = "已配置就绪";
// The account status while a saved secret cannot be unsealed (the i18n
// dictionary holds their English).
inline constexpr char kEMTextPasswordLost[] = "已保存的密码无法解密，请重新输入密码";
inline constexpr char kEMTextProxyPasswordLost[] = "已保存的代理密码无法解密，请重新输入代理密码";

// One of "acc-work", "acc-vip", "acc-pop3", byte for byte.
bool EMIsDemoAccount(const ZString& id);
// Seals the account's non-empty secrets into their files.
void EMWriteSecrets(const EMAccount& account);
// Reads both secrets back at start-up. A file there that does not open is
// named in the open report with the reason, and the status asks for that
// secret again; a status that asked for one that opens now is settled.
void EMReadSecrets(EMAccount& account);
// After a save: a status that asked for a secret the account holds again
// gives way (to the other request when that one is still open).
void EMSettleSecretStatus(EMAccount& account);
void EMRemoveProxySecret(const ZString& id);
// Both files.
void EMRemoveSecrets(const ZString& id);
