// Every record kind as settings keys, in the order of the first save:
// "lang", "nextSeq", accounts, the message count, folders, tags,
// signatures, contacts, events, rules. Keys keep their first position.
#include "EMSettingsFields.h"
#include "EMStoreBlock.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"

namespace {

bool SkipAccount(const EMAccount& a) {
    return a.id.IsEmpty();
}
bool SkipFolder(const EMFolder& f) {
    return f.role.Compare("custom") != 0 || EMStore::IsDemoRecordId(f.id.CStr());
}
bool SkipTag(const EMTag& t) {
    return t.id.IsEmpty();
}
bool SkipSignature(const EMSignature& s) {
    return s.id.IsEmpty() || EMStore::IsBuiltInSignatureId(s.id.CStr());
}
template <class Record>
bool SkipUserRecord(const Record& r) {
    return r.id.IsEmpty() || EMStore::IsDemoRecordId(r.id.CStr());
}

// The kept records with indexes from 0, then the count key.
template <class Record, class Skip>
bool WriteKind(ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
               const EMStoreTable<Record>& table, Skip skip) {
    bool ok = true;
    int32_t written = 0;
    for (int32_t i = 0; i < table.count; i++) {
        if (skip(table.items[i])) continue;
        ok = EMWriteSettingsRecord(settings, spec, written++, table.items[i]) && ok;
    }
    return settings.SetNumber(spec.countKey, written) && ok;
}

} // namespace

bool EMSaveSettingsRecords(ZString* error) {
    EMStoreBlock& s = EMStoreState();
    ZSettingsFile& settings = s.settings;
    bool ok = settings.SetString("lang", s.language);
    ok = settings.SetNumber("nextSeq", s.nextSeq) && ok;
    ok = WriteKind(settings, kEMAccountKeys, s.accounts, SkipAccount) && ok;
    ok = settings.SetNumber("userMessageCount", 0) && ok; // messages live in the index
    ok = WriteKind(settings, kEMFolderKeys, s.folders, SkipFolder) && ok;
    ok = WriteKind(settings, kEMTagKeys, s.tags, SkipTag) && ok;
    ok = WriteKind(settings, kEMSignatureKeys, s.signatures, SkipSignature) && ok;
    ok = WriteKind(settings, kEMContactKeys, s.contacts, SkipUserRecord<EMContact>) && ok;
    ok = WriteKind(settings, kEMEventKeys, s.events, SkipUserRecord<EMEvent>) && ok;
    ok = WriteKind(settings, kEMRuleKeys, s.rules, SkipUserRecord<EMRule>) && ok;
    if (!ok && error) ZString::Format(*error, "settings: %s", settings.Error().CStr());
    return ok;
}
