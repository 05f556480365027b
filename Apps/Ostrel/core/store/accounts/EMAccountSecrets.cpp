#include "EMAccountSecrets.h"

#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreTables.h"
#include "ZLog.h"
#include "ZSecretStore.h"

#include <cstring>

namespace {

using PathOf = void (*)(ZString& out, const char* id);

bool Usable(const ZString& id) {
    return !EMIsDemoAccount(id) && ZSecretStore::IsAvailable() &&
           !EMStoreState().secretsDir.IsEmpty();
}

void Seal(const ZString& id, PathOf pathOf, const ZString& secret) {
    if (secret.IsEmpty()) return;
    ZString path;
    pathOf(path, id.CStr());
    if (!ZSecretStore::Save(path.CStr(), secret.CStr()))
        ZLOG(ZLog::kWarning, "EMStore", "%s: could not be written; the secret stays in memory",
             path.CStr());
}

void Remove(const ZString& id, PathOf pathOf) {
    ZString path;
    pathOf(path, id.CStr());
    if (!ZSecretStore::Remove(path.CStr()))
        ZLOG(ZLog::kWarning, "EMStore", "%s: could not be removed", path.CStr());
}

} // namespace

bool EMIsDemoAccount(const ZString& id) {
    return EMStore::IsDemoAccountId(id.CStr()) && strlen(id.CStr()) == size_t(id.Length());
}

void EMWriteSecrets(const EMAccount& account) {
    if (!Usable(account.id)) return;
    Seal(account.id, EMStore::SecretPath, account.passwordOrToken);
    Seal(account.id, EMStore::ProxySecretPath, account.proxyPassword);
}

void EMRemoveProxySecret(const ZString& id) {
    if (Usable(id)) Remove(id, EMStore::ProxySecretPath);
}

void EMRemoveSecrets(const ZString& id) {
    if (!Usable(id)) return;
    Remove(id, EMStore::SecretPath);
    Remove(id, EMStore::ProxySecretPath);
}
