// The settings keys of each record kind: key name, type, the record field
// and the value reading uses when the key is missing or of another type.
// A record's keys are "<kind>.<index>.<field>" (for example
// "acc.0.email"), written in the order of these tables. Defaults that
// depend on other fields (an account's or contact's e-mail address, an
// event's id) are applied by the loader.
#pragma once

#include <cstdint>

#include "EMAccount.h"
#include "EMContact.h"
#include "EMEvent.h"
#include "EMStoreLimits.h"
#include "EMStoreRecords.h"
#include "ZSettingsFile.h"

enum EMSettingsKind : int32_t {
    kEMSettingText,
    kEMSettingBool,
    kEMSettingInt32,
    kEMSettingUInt16,
    kEMSettingInt64,
};

template <class Record>
struct EMSettingsField {
    const char* key;
    EMSettingsKind kind;
    ZString Record::*text = nullptr;
    bool Record::*flag = nullptr;
    int32_t Record::*i32 = nullptr;
    uint16_t Record::*u16 = nullptr;
    int64_t Record::*i64 = nullptr;
    const char* defaultText = nullptr;   // null: empty
    int64_t defaultNumber = 0;           // numbers and booleans
    int32_t maxBytes = kEMMaxFieldBytes; // of a text kept in the file
};

template <class Record>
struct EMSettingsKindSpec {
    const char* prefix;    // "acc", "fld", "tag", "sig", "ct", "ev", "rule"
    const char* countKey;  // "userAccountCount" ...
    const char* requiredA; // records missing either key are skipped
    const char* requiredB;
    const EMSettingsField<Record>* fields;
    int32_t fieldCount;
};

extern const EMSettingsKindSpec<EMAccount> kEMAccountKeys;
extern const EMSettingsKindSpec<EMFolder> kEMFolderKeys;
extern const EMSettingsKindSpec<EMTag> kEMTagKeys;
extern const EMSettingsKindSpec<EMSignature> kEMSignatureKeys;
extern const EMSettingsKindSpec<EMContact> kEMContactKeys;
extern const EMSettingsKindSpec<EMEvent> kEMEventKeys;
extern const EMSettingsKindSpec<EMRule> kEMRuleKeys;

// "<prefix>.<index>.<field>" into a buffer of ZSettingsEntry::kKeySize bytes.
void EMSettingsKey(char* out, const char* prefix, int32_t index, const char* field);

// One record's keys into the settings, each text cut to its field's
// maxBytes; false when a key could not be stored.
template <class Record>
bool EMWriteSettingsRecord(ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
                           int32_t index, const Record& record);
// One record's fields from the settings, with the table's defaults.
template <class Record>
void EMReadSettingsRecord(const ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
                          int32_t index, Record& record);
// The text of a key, or empty when missing or not a text.
void EMSettingsText(const ZSettingsFile& settings, ZString& out, const char* prefix, int32_t index,
                    const char* field);
// True when the key holds a text (also an empty one).
bool EMSettingsHasText(const ZSettingsFile& settings, const char* prefix, int32_t index,
                       const char* field);
