// Writing and reading one record's settings keys by its field table.
#include "EMSettingsFields.h"
#include "EMTextCut.h"

#include <cstdint>
#include <cstdio>

namespace {

// A stored number as a 64-bit integer, truncated; the default when the
// entry is missing, of another type or out of range.
int64_t Number(const ZSettingsFile& settings, const char* key, int64_t defaultValue) {
    double d = settings.GetNumber(key, double(defaultValue));
    // Written as a negated range test so that NaN, which fails every comparison, also gives the
    // default. The upper bound is exclusive because 2^63 itself does not fit in int64_t, and
    // converting it would be undefined. Within the range the fraction is dropped: 42.9 gives 42.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return defaultValue;
    return int64_t(d);
}

template <class Record>
bool WriteField(ZSettingsFile& settings, const char* key, const EMSettingsField<Record>& f,
                const Record& r) {
    switch (f.kind) {
    case kEMSettingText: {
        const ZString& text = r.*f.text;
        if (text.Length() <= f.maxBytes) return settings.SetString(key, text);
        // Only the stored copy is shortened; the record in memory keeps its full text until it is
        // loaded again.
        ZString kept;
        EMUtf8Prefix(kept, text, f.maxBytes);
        return settings.SetString(key, kept);
    }
    case kEMSettingBool:
        return settings.SetBool(key, r.*f.flag);
    case kEMSettingInt32:
        return settings.SetNumber(key, r.*f.i32);
    case kEMSettingUInt16:
        return settings.SetNumber(key, r.*f.u16);
    case kEMSettingInt64:
        // Settings numbers are doubles, which hold every whole number up to 2^53 exactly; beyond
        // that the low digits may be rounded.
        return settings.SetNumber(key, double(r.*f.i64));
    }
    // Reached only for a kind that the switch does not list, which counts as a failed write.
    return false;
}

template <class Record>
void ReadField(const ZSettingsFile& settings, const char* key, const EMSettingsField<Record>& f,
               Record& r) {
    switch (f.kind) {
    case kEMSettingText:
        settings.GetString(r.*f.text, key, f.defaultText);
        if ((r.*f.text).IsEmpty()) (r.*f.text).Reset(); // no block for ""
        break;
    case kEMSettingBool:
        r.*f.flag = settings.GetBool(key, f.defaultNumber != 0);
        break;
    case kEMSettingInt32: {
        // Past 32 bits it is no value of the field, not one wrapped into it.
        int64_t n = Number(settings, key, f.defaultNumber);
        // A stored 2147483648 is one more than INT32_MAX, so the field gets its default and not
        // -2147483648.
        r.*f.i32 = int32_t(n >= INT32_MIN && n <= INT32_MAX ? n : f.defaultNumber);
        break;
    }
    case kEMSettingUInt16:
        r.*f.u16 = uint16_t(Number(settings, key, f.defaultNumber));
        break;
    case kEMSettingInt64:
        r.*f.i64 = Number(settings, key, f.defaultNumber);
        break;
    }
}

} // namespace

// "acc", 2 and "email" give "acc.2.email". out must have room for kKeySize bytes; snprintf cuts a
// longer key to fit, so prefixes and field names have to stay short enough to remain distinct.
void EMSettingsKey(char* out, const char* prefix, int32_t index, const char* field) {
    snprintf(out, ZSettingsEntry::kKeySize, "%s.%d.%s", prefix, index, field);
}

template <class Record>
bool EMWriteSettingsRecord(ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
                           int32_t index, const Record& record) {
    char key[ZSettingsEntry::kKeySize];
    bool ok = true;
    for (int32_t i = 0; i < spec.fieldCount; i++) {
        EMSettingsKey(key, spec.prefix, index, spec.fields[i].key);
        // WriteField stands before && so that it runs even after an earlier failure: the remaining
        // fields are still written, and the result stays false.
        ok = WriteField(settings, key, spec.fields[i], record) && ok;
    }
    return ok;
}

// Sets every member that has a table entry, to its default when the key is missing, so old values
// of those members do not survive. Other members keep what they held.
template <class Record>
void EMReadSettingsRecord(const ZSettingsFile& settings, const EMSettingsKindSpec<Record>& spec,
                          int32_t index, Record& record) {
    char key[ZSettingsEntry::kKeySize];
    for (int32_t i = 0; i < spec.fieldCount; i++) {
        EMSettingsKey(key, spec.prefix, index, spec.fields[i].key);
        ReadField(settings, key, spec.fields[i], record);
    }
}

void EMSettingsText(const ZSettingsFile& settings, ZString& out, const char* prefix, int32_t index,
                    const char* field) {
    char key[ZSettingsEntry::kKeySize];
    EMSettingsKey(key, prefix, index, field);
    settings.GetString(out, key, nullptr);
}

// Tells a stored empty text from a missing key, which the text alone cannot show. An entry of
// another type under the key does not count.
bool EMSettingsHasText(const ZSettingsFile& settings, const char* prefix, int32_t index,
                       const char* field) {
    char key[ZSettingsEntry::kKeySize];
    EMSettingsKey(key, prefix, index, field);
    const ZSettingsEntry* e = settings.FindEntry(key);
    return e && e->type == ZSettingsEntry::kText;
}

// The templates are defined in a .cpp, so other sources can link only against the instances made
// here. A new record kind needs its own line below.
#define EM_SETTINGS_RECORD(Record)                                                                 \
    template bool EMWriteSettingsRecord(ZSettingsFile&, const EMSettingsKindSpec<Record>&,         \
                                        int32_t, const Record&);                                   \
    template void EMReadSettingsRecord(const ZSettingsFile&, const EMSettingsKindSpec<Record>&,    \
                                       int32_t, Record&);

EM_SETTINGS_RECORD(EMAccount)
EM_SETTINGS_RECORD(EMFolder)
EM_SETTINGS_RECORD(EMTag)
EM_SETTINGS_RECORD(EMSignature)
EM_SETTINGS_RECORD(EMContact)
EM_SETTINGS_RECORD(EMEvent)
EM_SETTINGS_RECORD(EMRule)
