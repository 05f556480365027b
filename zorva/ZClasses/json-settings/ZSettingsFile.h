// Small typed key-value store kept as one flat JSON object on disk: the mail
// store's whole configuration lives in one of these.
//
// Entries keep the order in which their keys were first added, which is also
// the order written. The table grows as needed, so no key is ever dropped for
// lack of room; keys are 1 to 127 bytes. Files up to kMaxFileSize (or a
// smaller size set) are read.
// One ZSettingsFile belongs to one thread.
#pragma once

#include "ZSettingsKeyIndex.h"
#include "ZString.h"

#include <cstdint>

struct ZSettingsEntry {
    enum Type : int32_t { kEmpty = 0, kText = 1, kNumber = 2, kBool = 3, kRawJson = 4 };
    static constexpr int kKeySize = 128; // key bytes + NUL

    char key[kKeySize] = {};
    int32_t type = kEmpty;
    ZString text; // kText, or the compact JSON of kRawJson
    double number = 0;
    bool flag = false;

    static void Assign(ZSettingsEntry* entry, const ZSettingsEntry* source);
};

class ZSettingsFile {
public:
    static constexpr uint64_t kMaxFileSize = 64ull << 20;

    ZSettingsFile();
    ~ZSettingsFile();
    ZSettingsFile(const ZSettingsFile&) = delete;
    ZSettingsFile& operator=(const ZSettingsFile&) = delete;

    // Stores the path; the first settings folder named after the maker also
    // installs the crash reporter for that folder.
    void SetPath(const ZString& path);
    const ZString& Path() const { return m_path; }

    // Files larger than this are refused by Load (at most kMaxFileSize).
    void SetMaxFileSize(uint64_t bytes) {
        m_maxFileSize = bytes < kMaxFileSize ? bytes : kMaxFileSize;
    }
    uint64_t MaxFileSize() const { return m_maxFileSize; }

    // Replaces every entry with the file's members. A missing or empty file
    // gives false with no error; a file over the size limit or that is not a
    // JSON object gives false with an error and is left as it is on disk.
    bool Load();
    // Writes Serialize() to the path atomically; clears dirty on success.
    bool Save();
    void Serialize(ZString& out) const;

    void GetString(ZString& out, const char* key, const char* defaultValue) const;
    double GetNumber(const char* key, double defaultValue) const;
    bool GetBool(const char* key, bool defaultValue) const;

    // Setters return false, set the error text and change nothing for a bad
    // key ("too many keys"), no memory, or a non-finite number.
    bool SetString(const char* key, const ZString& value);
    bool SetNumber(const char* key, double value);
    bool SetBool(const char* key, bool value);
    // Removes the entry; false when there was none.
    bool Remove(const char* key);

    int32_t Count() const { return m_count; }
    const ZSettingsEntry* EntryAt(int32_t index) const;
    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }
    const ZString& Error() const { return m_error; }

    ZSettingsEntry* FindEntry(const char* key) const;
    ZSettingsEntry* FindOrAddEntry(const char* key);

private:
    void Clear();
    bool ApplyMember(const char* key, uint64_t keyLength, const struct ZJsonValue* value);
    void RemoveAt(int32_t index);
    void SetError(const char* text) { m_error = ZString::FromCString(text); }

    ZSettingsEntry** m_entries = nullptr;
    ZSettingsKeyIndex m_index; // key -> entry, so lookups stay fast with many records
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    ZString m_path;
    ZString m_error;
    bool m_dirty = false;
    uint64_t m_maxFileSize = kMaxFileSize;
};
