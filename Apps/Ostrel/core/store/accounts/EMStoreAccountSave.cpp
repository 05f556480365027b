// Creating and updating accounts. Every check runs before anything is
// written, so a refused save leaves no secret file and spends no id.
#include "EMAccountSecrets.h"
#include "EMProviderPresets.h"
#include "EMStore.h"
#include "EMStoreAccounts.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMTextMatch.h"

namespace {

// The caller's field was empty: the stored value stays (an update never
// blanks what the page did not send).
ZString EMAccount::*const kKeptWhenEmpty[] = {
    &EMAccount::avatarColor,         &EMAccount::providerId,        &EMAccount::username,
    &EMAccount::defaultSigId,        &EMAccount::replySigId,        &EMAccount::remoteSentFolder,
    &EMAccount::remoteDraftsFolder,  &EMAccount::remoteTrashFolder, &EMAccount::remoteSpamFolder,
    &EMAccount::remoteArchiveFolder, &EMAccount::lastStatus};

bool HasAddress(const ZString& email) {
    const char* text = email.CStr();
    int32_t length = email.Length();
    EMTrimSpan(&text, &length);
    return length > 0;
}

// The loader keeps only the first account of an address: a second one would
// vanish, with its mail, at the next start.
bool AddressTaken(const ZString& email, int32_t self) {
    const EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    for (int32_t i = 0; i < accounts.count; i++) {
        const ZString& other = accounts.items[i].email;
        if (i != self && EMSameAddress(other.CStr(), other.Length(), email.CStr(), email.Length()))
            return true;
    }
    return false;
}

// Hosts, ports and provider the caller left open come from the preset of
// the address; its protocol, security and SASL choices are not taken.
void FillFromPreset(EMAccount& a) {
    if (!a.providerId.IsEmpty() && !a.recvHost.IsEmpty() && !a.smtpHost.IsEmpty()) return;
    EMProviderPreset preset;
    if (!EMProtocol::AutoDetectProvider(a.email.CStr(), &preset)) return;
    if (a.providerId.IsEmpty()) a.providerId = preset.id;
    if (a.recvHost.IsEmpty()) a.recvHost = preset.recvHost;
    if (a.recvPort == 0) a.recvPort = preset.recvPort;
    if (a.smtpHost.IsEmpty()) a.smtpHost = preset.smtpHost;
    if (a.smtpPort == 0) a.smtpPort = preset.smtpPort;
}

void FillDefaults(EMAccount& a) {
    if (a.username.IsEmpty()) a.username = a.email;
    if (a.avatarColor.IsEmpty()) a.avatarColor.AssignCString("#2563EB");
    if (a.lastStatus.IsEmpty()) a.lastStatus.AssignCString(kEMTextAccountReady);
}

void KeepStored(EMAccount& work, const EMAccount& given, const EMAccount& stored) {
    if (work.passwordOrToken.IsEmpty()) work.passwordOrToken = stored.passwordOrToken;
    if (work.proxyType == kEMProxyNone) {
        work.proxyPassword.SecureClear();
        work.proxyPassword.Reset();
        EMRemoveProxySecret(work.id);
    } else if (work.proxyPassword.IsEmpty()) {
        work.proxyPassword = stored.proxyPassword;
    }
    for (ZString EMAccount::*field : kKeptWhenEmpty)
        if ((given.*field).IsEmpty() && !(stored.*field).IsEmpty()) work.*field = stored.*field;
    if (work.lastSyncSec == 0 && stored.lastSyncSec > 0) work.lastSyncSec = stored.lastSyncSec;
    EMSettleSecretStatus(work);
}

// Why the account cannot be stored, or null.
const char* Refusal(const EMAccount& account, int32_t index) {
    if (!account.id.IsEmpty() && index < 0 && !EMIsDemoAccount(account.id))
        return "Account not found";
    if (!HasAddress(account.email)) return "Account address missing";
    if (AddressTaken(account.email, index)) return "Account address already in use";
    EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    if (index < 0 && (accounts.IsFull() || !accounts.Reserve(accounts.count + 1)))
        return "Too many accounts";
    return nullptr;
}

} // namespace

namespace EMStore {

bool SaveAccount(const EMAccount& account, ZString* outId, ZString* error) {
    EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    int32_t index = EMStoreFindId(accounts, account.id.CStr(), account.id.Length());
    if (const char* refusal = Refusal(account, index)) return EMFail(error, refusal);
    EMAccount work(account); // destroyed (secrets wiped) on return
    if (work.id.IsEmpty()) NewId(work.id, "acc");
    FillFromPreset(work);
    FillDefaults(work);
    EMWriteSecrets(work);
    if (index >= 0) KeepStored(work, account, accounts.items[index]);
    EMAccount* slot = index >= 0 ? &accounts.items[index] : AppendAccount(); // room reserved
    EMAccount::Assign(*slot, work);
    if (outId) *outId = work.id;
    if (!EMIsDemoAccount(work.id)) Save();
    return true;
}

} // namespace EMStore
