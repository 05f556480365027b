/*
 * Moves an account's two secrets between its record and their sealed files. The helpers take the
 * path function as a parameter, so one set of code serves both the password and the proxy
 * password. Each entry point that touches files first passes Usable, which turns it into a no-op
 * when secrets cannot or must not be stored. Reading sorts the load results into loaded, absent
 * and lost; a loss is reported and shown in the account's status, and EMSettleSecretStatus clears
 * that status once the secret is held again.
 */
#include "EMAccountSecrets.h"

#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZLog.h"
#include "ZPath.h"
#include "ZSecretStore.h"

#include <cstring>

namespace {

using PathOf = void (*)(ZString& out, const char* id);

// Demo accounts live in memory only, and without a secret store or a secrets folder there is
// nowhere to seal to.
bool Usable(const ZString& id) {
    return !EMIsDemoAccount(id) && ZSecretStore::IsAvailable() &&
           !EMStoreState().secretsDir.IsEmpty();
}

void Seal(const ZString& id, PathOf pathOf, const ZString& secret) {
    // An empty secret leaves the existing file alone. SaveAccount depends on this: it writes
    // before the stored password is filled in, so an update without a password keeps the sealed
    // one.
    if (secret.IsEmpty()) return;
    ZString path;
    pathOf(path, id.CStr());
    // A failed write is only logged, so the account save around it still goes on.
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

// A missing file is no loss: the account may simply have no such secret.
bool Lost(ZSecretStore::LoadStatus status) {
    return status != ZSecretStore::kLoaded && status != ZSecretStore::kNoFile;
}

// What is wrong with the key when it is the reason; null when the file
// itself is damaged.
const char* KeyProblem(ZSecretStore::LoadStatus status) {
    // Each text continues the phrase "the key file <path>" that ReportLost builds, hence the
    // leading space.
    switch (status) {
    case ZSecretStore::kKeyMissing:
        return " is missing";
    case ZSecretStore::kKeyUnsafe:
        return " or its folder is open to other users";
    case ZSecretStore::kKeyDamaged:
        return " is damaged";
    case ZSecretStore::kWrongKey:
        return " was replaced, or this file is damaged";
    default:
        return nullptr;
    }
}

void ReportLost(const EMAccount& a, PathOf pathOf, const char* what,
                ZSecretStore::LoadStatus status) {
    ZString path, name, reason, line;
    pathOf(path, a.id.CStr());
    ZPath::BaseName(name, path);
    reason.AssignCString("the file is damaged");
    if (const char* problem = KeyProblem(status)) {
        reason.AssignCString("the key file ");
        ZString key;
        ZSecretStore::KeyFilePath(key);
        reason.Append(key);
        reason.AppendCString(problem);
    }
    // Two wordings of one loss: this line also names the file and says it is kept, the notice
    // below leaves both out.
    ZString::Format(line,
                    "secrets/%s: the %s of %s cannot be unsealed (%s); the file is kept, "
                    "enter the %s again",
                    name.CStr(), what, a.email.CStr(), reason.CStr(), what);
    ZString notice;
    ZString::Format(notice, "The saved %s of %s cannot be opened (%s); please enter it again.",
                    what, a.email.CStr(), reason.CStr());
    EMReportAtOpen(line, notice);
}

// Whether the account holds no such secret while its file does not open.
bool StillLost(const ZString& id, PathOf pathOf, const ZString& held) {
    // A secret in memory settles the question without opening the file.
    if (!held.IsEmpty()) return false;
    ZString path, scratch;
    pathOf(path, id.CStr());
    bool lost = Lost(ZSecretStore::LoadChecked(path.CStr(), scratch));
    // Only the status was wanted, so the unsealed text is wiped at once.
    scratch.SecureClear();
    return lost;
}

bool AsksForSecret(const ZString& status) {
    return status.Compare(kEMTextPasswordLost) == 0 ||
           status.Compare(kEMTextProxyPasswordLost) == 0;
}

// The password comes first when both are lost. With neither lost, only a text asking for a secret
// turns into the ready text; any other status, such as a sync result, stays.
void SetSecretStatus(EMAccount& a, bool passwordLost, bool proxyLost) {
    if (passwordLost)
        a.lastStatus.AssignCString(kEMTextPasswordLost);
    else if (proxyLost)
        a.lastStatus.AssignCString(kEMTextProxyPasswordLost);
    else if (AsksForSecret(a.lastStatus))
        a.lastStatus.AssignCString(kEMTextAccountReady);
}

} // namespace

// The id check sees the text only up to its first zero byte. The length test rejects an id such as
// "acc-vip", a zero byte and "x": strlen gives 7, Length 9.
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

// Both files are tried before the status is set, so one lost secret does not keep the other from
// loading.
void EMReadSecrets(EMAccount& account) {
    if (!Usable(account.id)) return;
    ZString path;
    EMStore::SecretPath(path, account.id.CStr());
    ZSecretStore::LoadStatus password =
        ZSecretStore::LoadChecked(path.CStr(), account.passwordOrToken);
    EMStore::ProxySecretPath(path, account.id.CStr());
    ZSecretStore::LoadStatus proxy = ZSecretStore::LoadChecked(path.CStr(), account.proxyPassword);
    if (Lost(password)) ReportLost(account, EMStore::SecretPath, "password", password);
    if (Lost(proxy)) ReportLost(account, EMStore::ProxySecretPath, "proxy password", proxy);
    SetSecretStatus(account, Lost(password), Lost(proxy));
}

// KeepStored calls this after merging the stored secrets. If both were lost and only the password
// was typed again, the status moves on to the proxy text; an ordinary status returns before any
// file is read.
void EMSettleSecretStatus(EMAccount& account) {
    if (!AsksForSecret(account.lastStatus) || !Usable(account.id)) return;
    SetSecretStatus(account, StillLost(account.id, EMStore::SecretPath, account.passwordOrToken),
                    StillLost(account.id, EMStore::ProxySecretPath, account.proxyPassword));
}
