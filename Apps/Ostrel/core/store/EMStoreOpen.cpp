// Opening and closing the store, its language, and saving it.
#include "EMI18nTable.h"
#include "EMInvitation.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreIo.h"
#include "EMStoreLeftovers.h"
#include "EMStoreRoot.h"
#include "ZFileSystem.h"
#include "ZI18n.h"
#include "ZLog.h"
#include "ZPath.h"

#include <cstring>
#include <initializer_list>

static_assert(kEMMaxSettingsBytes <= ZSettingsFile::kMaxFileSize,
              "the settings file reads what the store saves");

namespace {

void FilePath(ZString& out, const char* name) {
    ZPath::Join(out, EMStoreState().dataRoot, ZString::FromCString(name));
}

// Moves the file aside; one that cannot be moved is never written.
void SetAside(const char* name, const char* reason, const ZString& notice) {
    EMStoreBlock& s = EMStoreState();
    ZString path;
    FilePath(path, name);
    if (!ZFileSystem::Exists(path.CStr())) return;
    bool index = strcmp(name, kEMIndexFileName) == 0;
    if (!EMSetAside(path, reason, notice)) (index ? s.keepIndexFile : s.keepSettingsFile) = true;
}

// The settings file, and the index with it: without the accounts every
// index line would be dropped at the next save.
void SetAsideSettings(const char* reason) {
    ZString notice;
    ZString::Format(notice, "The settings could not be read (%s); default settings are used",
                    reason);
    SetAside(kEMSettingsFileName, reason, notice);
    SetAside(kEMIndexFileName, "set aside together with the settings file",
             ZString::FromCString("The message list goes with those settings"));
}

void SetAsideIndex(const char* reason) {
    ZString notice;
    ZString::Format(notice,
                    "The message list could not be read whole (%s); the messages that could be "
                    "read are shown",
                    reason);
    SetAside(kEMIndexFileName, reason, notice);
}

// Loads the settings file; a file that exists but does not load whole goes
// aside, and the index with it.
bool OpenSettings() {
    EMStoreBlock& s = EMStoreState();
    ZString path;
    FilePath(path, kEMSettingsFileName);
    s.settings.SetPath(path);
    s.settings.SetMaxFileSize(s.settingsLimit);
    bool loaded = s.settings.Load();
    bool damaged = loaded ? !s.settings.Error().IsEmpty() : ZFileSystem::Exists(path.CStr());
    if (!damaged) return true;
    ZString reason = s.settings.Error();
    if (reason.IsEmpty()) reason = ZString::FromCString("unreadable or empty");
    SetAsideSettings(reason.CStr());
    return false;
}

void InstallLanguage() {
    int32_t count = 0;
    const ZI18nEntry* table = EMI18nTable(&count);
    ZI18n::SetDictionary(table, count);
    ZI18n::SetLang(ZI18n::ParseLang(EMStoreState().language.CStr()));
}

struct Loaded {
    bool indexIsCurrent = false; // the index file holds exactly the loaded messages
    bool indexWhole = false;     // settings and index loaded whole: the index names every message
};

// Only an index that loaded whole tells which message files are named (one
// missing is started afresh), and not while an index set aside as damaged
// is kept: the index written since holds only what could be read, and a
// repaired or restored one finds its files where they were.
bool NamesEveryMessageFile(const Loaded& loaded) {
    return loaded.indexWhole && !EMIndexSetAside();
}

Loaded LoadAndReport(bool settingsLoaded) {
    EMLoadReport report;
    EMLoadRecords(&report);
    Loaded loaded;
    if (report.settingsOverLimit && settingsLoaded) {
        SetAsideSettings(report.settingsReason.CStr());
        return loaded;
    }
    if (report.index == kEMIndexDamaged) SetAsideIndex(report.indexReason.CStr());
    loaded.indexWhole =
        settingsLoaded && !report.settingsOverLimit && report.index == kEMIndexLoaded;
    loaded.indexIsCurrent = report.index == kEMIndexLoaded && report.indexIsCurrent;
    return loaded;
}

// The store is open but its files could not be written: say so with the
// rest of the start-up report.
void ReportSaveFailure(const ZString& error) {
    ZString line = ZString::FromCString("saving failed: ");
    line.Append(error);
    ZString notice = ZString::FromCString("Changes cannot be saved: ");
    notice.Append(error);
    EMReportAtOpen(line, notice, ZLog::kError);
}

} // namespace

namespace EMStore {

bool Init(const char* dataRoot) {
    EMStoreBlock& s = EMStoreState();
    bool given = dataRoot && *dataRoot;
    if (s.initialised && !given) return true;
    ZString root;
    if (given)
        root = ZString::FromCString(dataRoot);
    else if (!EMDefaultDataRoot(root))
        return false;
    EMStoreFolders folders;
    if (!EMPrepareDataRoot(root, folders)) return false;
    s.dataRoot = root;
    s.emlDir = folders.eml;
    s.attachmentsDir = folders.attachments;
    s.secretsDir = folders.secrets;
    s.exportsDir = folders.exports;
    s.openReport.Reset();
    s.openNotices.Reset();
    s.demoMailIds.Reset();
    s.keepSettingsFile = s.keepIndexFile = false;
    s.savedIndex.Reset();
    bool settingsLoaded = OpenSettings();
    s.settings.GetString(s.language, "lang", "zh-CN");
    InstallLanguage();
    s.initialised = true;
    ResetToDefaults();
    EMRemoveStaleTemporaries();
    Loaded loaded = LoadAndReport(settingsLoaded);
    EMRaiseSeqPastMessageIds();
    EMRemoveDemoMailFiles();
    if (EMReturnMailFromDemoFolders() > 0) loaded.indexIsCurrent = false;
    EMPlaceMessageFiles(NamesEveryMessageFile(loaded));
    EMSettleEventOrigins();
    RecountFolders();
    ZString error;
    if (!EMSaveStore(loaded.indexIsCurrent, &error)) ReportSaveFailure(error);
    return true;
}

void Shutdown() {
    EMStoreBlock& s = EMStoreState();
    if (!s.initialised) return;
    Save(nullptr);
    // Releasing the arrays runs every record's destructor; accounts wipe their secrets.
    s.accounts.Clear(true);
    s.folders.Clear(true);
    s.tags.Clear(true);
    s.messages.Clear(true);
    s.rules.Clear(true);
    s.signatures.Clear(true);
    s.templates.Clear(true);
    s.contacts.Clear(true);
    s.events.Clear(true);
    s.protoTraces.Clear(true);
    s.savedIndex.Reset();
    s.initialised = false;
}

bool IsOpen() {
    return EMStoreState().initialised;
}

void GetOpenReport(ZString& out) {
    out = EMStoreState().openReport;
}

void GetOpenNotices(ZString& out) {
    out = EMStoreState().openNotices;
}

bool SetLanguage(const char* code) {
    if (!code || !*code) return false;
    EMStoreState().language = ZString::FromCString(code);
    ZI18n::SetLang(ZI18n::ParseLang(code));
    return Save(nullptr);
}

void GetLanguage(ZString& out) {
    out = EMStoreState().language;
}

void Load() {
    EMLoadReport report;
    EMLoadRecords(&report);
}

bool Save(ZString* error) {
    return EMSaveStore(false, error);
}

} // namespace EMStore

bool EMSaveStore(bool indexIsCurrent, ZString* error) {
    EMStoreBlock& s = EMStoreState();
    if (!s.initialised) {
        if (error) *error = ZString::FromCString("store is not open");
        return false;
    }
    ZString recordsError, indexError, fileError;
    bool recordsOk = EMSaveSettingsRecords(&recordsError);
    bool indexOk = indexIsCurrent || EMStore::SaveMessageIndex(&indexError);
    ZString path;
    FilePath(path, kEMSettingsFileName);
    ZString text;
    s.settings.Serialize(text);
    bool fileOk = false;
    if (s.keepSettingsFile)
        fileError = ZString::FromCString(
            "settings: the damaged file could not be moved aside; not saving over it");
    else if (uint64_t(text.Length()) > s.settingsLimit)
        EMOverLimitError(fileError, "settings", s.settingsLimit);
    else if (!(fileOk = EMWriteIfChanged(path, text.CStr(), text.Length())))
        fileError = ZString::FromCString("settings: write failed");
    if (fileOk) s.settings.ClearDirty();
    if (error) {
        error->Reset();
        for (const ZString* e : {&recordsError, &indexError, &fileError}) {
            if (e->IsEmpty()) continue;
            if (!error->IsEmpty()) error->AppendCString("; ");
            error->Append(*e);
        }
    }
    return recordsOk && indexOk && fileOk;
}
