// The record kinds back from the settings table, after the reset seeded
// the built-in records. A kind whose stored records do not all fit is
// reported: the file then goes aside instead of being saved smaller.
#include "EMMailDomain.h"
#include "EMSettingsFields.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZSecretStore.h"

#include <cstring>

namespace {

// Indexes to read: the count key, but never more than there are keys (a
// damaged count must not spin through billions of lookups).
int32_t StoredCount(const ZSettingsFile& settings, const char* countKey) {
    double n = settings.GetNumber(countKey, 0);
    // Written as a negation so that NaN counts as zero too.
    if (!(n > 0)) return 0;
    // The comparison is made on the double, before the cast, because converting a value too large
    // for int32_t is undefined. With 40 keys, a stored 1e12 gives 40 and a stored 3.7 gives 3.
    return n < settings.Count() ? int32_t(n) : settings.Count();
}

// The two keys a record cannot do without; false when either is empty.
bool Required(const ZSettingsFile& settings, const char* prefix, int32_t index, const char* a,
              const char* b, ZString& first, ZString& second) {
    EMSettingsText(settings, first, prefix, index, a);
    EMSettingsText(settings, second, prefix, index, b);
    // Callers check these values before they append, so a skipped record never takes up a slot.
    return !first.IsEmpty() && !second.IsEmpty();
}

// One state is passed through all the kinds. The first kind that does not fit sets the reason, and
// later ones leave it as it is.
struct LoadState {
    bool overLimit = false;
    ZString reason;

    void Full(const char* kind) {
        if (!overLimit) ZString::Format(reason, "more %s than the store can hold", kind);
        overLimit = true;
    }
};

// A match on either the id or the address is enough, so of two stored accounts sharing one of
// them, the first is kept.
bool AccountTaken(const ZString& id, const ZString& email) {
    const EMStoreTable<EMAccount>& t = EMStoreState().accounts;
    for (int32_t i = 0; i < t.count; i++)
        if (t.items[i].id.Equals(id) || t.items[i].email.Equals(email)) return true;
    return false;
}

void LoadSecrets(EMAccount& account) {
    const EMStoreBlock& s = EMStoreState();
    // The account itself still loads; only its secrets are not read.
    if (!ZSecretStore::IsAvailable() || s.secretsDir.IsEmpty()) return;
    ZString path;
    EMStore::SecretPath(path, account.id.CStr());
    ZSecretStore::Load(path.CStr(), account.passwordOrToken);
    EMStore::ProxySecretPath(path, account.id.CStr());
    ZSecretStore::Load(path.CStr(), account.proxyPassword);
}

void LoadAccounts(const ZSettingsFile& settings, LoadState& state) {
    const EMSettingsKindSpec<EMAccount>& spec = kEMAccountKeys;
    int32_t n = StoredCount(settings, spec.countKey);
    for (int32_t i = 0; i < n; i++) {
        ZString id, email;
        if (!Required(settings, spec.prefix, i, "id", "email", id, email)) continue;
        if (EMStore::IsDemoAccountId(id.CStr()) || AccountTaken(id, email)) continue;
        EMAccount* slot = EMStore::AppendAccount();
        // The accounts read so far stay in the table, and the state tells the caller that the rest
        // did not fit.
        if (!slot) {
            state.Full("accounts");
            return;
        }
        EMReadSettingsRecord(settings, spec, i, *slot);
        // These defaults come after the field read, so that the read cannot overwrite them.
        if (!EMSettingsHasText(settings, spec.prefix, i, "displayName")) slot->displayName = email;
        if (!EMSettingsHasText(settings, spec.prefix, i, "username")) slot->username = email;
        LoadSecrets(*slot);
    }
}

void LoadFolders(const ZSettingsFile& settings, LoadState& state) {
    const EMSettingsKindSpec<EMFolder>& spec = kEMFolderKeys;
    int32_t n = StoredCount(settings, spec.countKey);
    for (int32_t i = 0; i < n; i++) {
        ZString id, name;
        if (!Required(settings, spec.prefix, i, "id", "name", id, name)) continue;
        if (EMStore::IsDemoRecordId(id.CStr())) continue;
        // Taken before the append, which raises the count. With 6 folders in the table the next
        // gets order 207 and the one after it 208, so loaded folders keep their stored order and
        // sort behind the default of 100.
        int32_t before = EMStoreState().folders.count;
        EMFolder* slot = EMStore::AppendFolder();
        if (!slot) {
            state.Full("folders");
            return;
        }
        EMReadSettingsRecord(settings, spec, i, *slot);
        slot->accountId = ZString::FromCString("*");
        slot->nameEn = slot->name;
        slot->role = ZString::FromCString("custom");
        slot->icon = ZString::FromCString("folder");
        slot->order = before + 201;
    }
}

// Fills a default that depends on other fields when the key is missing.
template <class Record>
using FixUp = void (*)(const ZSettingsFile&, const char* prefix, int32_t index, Record&);

void EventUid(const ZSettingsFile& settings, const char* prefix, int32_t index, EMEvent& e) {
    // Needs e.id, so it must run after the record has been read. The uid is built from the id and
    // a constant, so it comes out the same at each load.
    if (!EMSettingsHasText(settings, prefix, index, "uid"))
        ZString::Format(e.uid, "%s@%s", e.id.CStr(), kEMMailDomain);
}

void ContactName(const ZSettingsFile& settings, const char* prefix, int32_t index, EMContact& c) {
    if (!EMSettingsHasText(settings, prefix, index, "name")) c.name = c.email;
}

// Tags, signatures, contacts, events and rules: the required keys, the
// demo test where the kind has one, then the field table.
template <class Record>
void LoadKind(const ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
              EMStoreTable<Record>& table, bool skipDemo, FixUp<Record> fixUp, const char* kindName,
              LoadState& state) {
    int32_t n = StoredCount(settings, spec.countKey);
    for (int32_t i = 0; i < n; i++) {
        ZString a, b;
        if (!Required(settings, spec.prefix, i, spec.requiredA, spec.requiredB, a, b)) continue;
        // The demo test looks at the first required key, so for a kind with skipDemo the order of
        // the two keys in its spec matters.
        if (skipDemo && EMStore::IsDemoRecordId(a.CStr())) continue;
        Record* slot = table.Append();
        if (!slot) {
            state.Full(kindName);
            return;
        }
        EMReadSettingsRecord(settings, spec, i, *slot);
        // Runs last, because a fix-up builds its default from fields the read has just filled.
        if (fixUp) fixUp(settings, spec.prefix, i, *slot);
    }
}

} // namespace

// The report must not be null. Accounts are loaded before the index because index lines depend on
// them. A kind that overflows ends only its own loop, and the kinds after it are still read.
void EMLoadRecords(EMLoadReport* report) {
    EMStoreBlock& s = EMStoreState();
    const ZSettingsFile& settings = s.settings;
    LoadState state;
    LoadAccounts(settings, state);
    report->index = EMLoadIndexFile(&report->indexReason, &report->indexIsCurrent);
    // The legacy messages are tried only when the index is missing; a damaged one does not lead
    // here.
    if (report->index == kEMIndexMissing && !EMLoadLegacyMessages()) state.Full("messages");
    LoadFolders(settings, state);
    // Stored tags replace the seeded ones, while a file without tags leaves the seeded ones in
    // place. The array is kept for the appends that follow.
    if (StoredCount(settings, kEMTagKeys.countKey) > 0) s.tags.Clear(false);
    LoadKind<EMTag>(settings, kEMTagKeys, s.tags, false, nullptr, "tags", state);
    LoadKind<EMSignature>(settings, kEMSignatureKeys, s.signatures, false, nullptr, "signatures",
                          state);
    LoadKind<EMContact>(settings, kEMContactKeys, s.contacts, true, ContactName, "contacts", state);
    LoadKind<EMEvent>(settings, kEMEventKeys, s.events, true, EventUid, "events", state);
    LoadKind<EMRule>(settings, kEMRuleKeys, s.rules, true, nullptr, "rules", state);
    // Copied after the last kind, so that an overflow in any of them reaches the caller, which
    // then sets the settings file aside.
    report->settingsOverLimit = state.overLimit;
    report->settingsReason = state.reason;
}
