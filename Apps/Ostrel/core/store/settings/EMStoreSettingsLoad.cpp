// The record kinds back from the settings table, after the reset seeded
// the built-in records. A kind whose stored records do not all fit is
// reported: the file then goes aside instead of being saved smaller.
#include "EMAccountSecrets.h"
#include "EMMailDomain.h"
#include "EMSettingsFields.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"

#include <cstring>

namespace {

// Indexes to read: the count key, but never more than there are keys (a
// damaged count must not spin through billions of lookups).
int32_t StoredCount(const ZSettingsFile& settings, const char* countKey) {
    double n = settings.GetNumber(countKey, 0);
    if (!(n > 0)) return 0;
    return n < settings.Count() ? int32_t(n) : settings.Count();
}

// The two keys a record cannot do without; false when either is empty.
bool Required(const ZSettingsFile& settings, const char* prefix, int32_t index, const char* a,
              const char* b, ZString& first, ZString& second) {
    EMSettingsText(settings, first, prefix, index, a);
    EMSettingsText(settings, second, prefix, index, b);
    return !first.IsEmpty() && !second.IsEmpty();
}

struct LoadState {
    bool overLimit = false;
    ZString reason;

    void Full(const char* kind) {
        if (!overLimit) ZString::Format(reason, "more %s than the store can hold", kind);
        overLimit = true;
    }
};

// Records a kind leaves out, by the two keys it requires (id first).
using Skip = bool (*)(const ZString& id, const ZString& other);
// Fields that depend on others or are not stored, set after reading.
template <class Record>
using FixUp = void (*)(const ZSettingsFile&, const char* prefix, int32_t index, Record&);

bool SkipDemo(const ZString& id, const ZString&) {
    return EMStore::IsDemoRecordId(id.CStr());
}

// Demo accounts are never read back; of two accounts with one id or one
// address only the first is.
bool SkipAccount(const ZString& id, const ZString& email) {
    if (EMStore::IsDemoAccountId(id.CStr())) return true;
    const EMStoreTable<EMAccount>& t = EMStoreState().accounts;
    for (int32_t i = 0; i < t.count; i++)
        if (t.items[i].id.Equals(id) || t.items[i].email.Equals(email)) return true;
    return false;
}

void AccountFields(const ZSettingsFile& settings, const char* prefix, int32_t index, EMAccount& a) {
    if (!EMSettingsHasText(settings, prefix, index, "displayName")) a.displayName = a.email;
    if (!EMSettingsHasText(settings, prefix, index, "username")) a.username = a.email;
    EMReadSecrets(a);
}

// Only user folders are stored; the rest of the record is rebuilt.
void FolderFields(const ZSettingsFile&, const char*, int32_t, EMFolder& f) {
    f.accountId = ZString::FromCString("*");
    f.nameEn = f.name;
    f.role = ZString::FromCString("custom");
    f.icon = ZString::FromCString("folder");
    f.order = EMStoreState().folders.count - 1 + 201; // the folders before it + 201
}

void EventUid(const ZSettingsFile& settings, const char* prefix, int32_t index, EMEvent& e) {
    if (!EMSettingsHasText(settings, prefix, index, "uid"))
        ZString::Format(e.uid, "%s@%s", e.id.CStr(), kEMMailDomain);
}

void ContactName(const ZSettingsFile& settings, const char* prefix, int32_t index, EMContact& c) {
    if (!EMSettingsHasText(settings, prefix, index, "name")) c.name = c.email;
}

// One kind: each stored index with both required keys and not skipped is
// appended and read by the kind's field table.
template <class Record>
void LoadKind(const ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
              EMStoreTable<Record>& table, Skip skip, FixUp<Record> fixUp, const char* kindName,
              LoadState& state) {
    int32_t n = StoredCount(settings, spec.countKey);
    for (int32_t i = 0; i < n; i++) {
        ZString a, b;
        if (!Required(settings, spec.prefix, i, spec.requiredA, spec.requiredB, a, b)) continue;
        if (skip && skip(a, b)) continue;
        Record* slot = table.Append();
        if (!slot) {
            state.Full(kindName);
            return;
        }
        EMReadSettingsRecord(settings, spec, i, *slot);
        if (fixUp) fixUp(settings, spec.prefix, i, *slot);
    }
}

} // namespace

void EMLoadRecords(EMLoadReport* report) {
    EMStoreBlock& s = EMStoreState();
    const ZSettingsFile& settings = s.settings;
    LoadState state;
    LoadKind<EMAccount>(settings, kEMAccountKeys, s.accounts, SkipAccount, AccountFields,
                        "accounts", state);
    report->index = EMLoadIndexFile(&report->indexReason, &report->indexIsCurrent);
    if (report->index == kEMIndexMissing && !EMLoadLegacyMessages()) state.Full("messages");
    LoadKind<EMFolder>(settings, kEMFolderKeys, s.folders, SkipDemo, FolderFields, "folders",
                       state);
    if (StoredCount(settings, kEMTagKeys.countKey) > 0) s.tags.Clear(false);
    LoadKind<EMTag>(settings, kEMTagKeys, s.tags, nullptr, nullptr, "tags", state);
    LoadKind<EMSignature>(settings, kEMSignatureKeys, s.signatures, nullptr, nullptr, "signatures",
                          state);
    LoadKind<EMContact>(settings, kEMContactKeys, s.contacts, SkipDemo, ContactName, "contacts",
                        state);
    LoadKind<EMEvent>(settings, kEMEventKeys, s.events, SkipDemo, EventUid, "events", state);
    LoadKind<EMRule>(settings, kEMRuleKeys, s.rules, SkipDemo, nullptr, "rules", state);
    report->settingsOverLimit = state.overLimit;
    report->settingsReason = state.reason;
}
