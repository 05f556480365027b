// Finds a settings entry by key in constant time. The entries themselves
// stay in their table (which keeps the file order); this only maps keys to
// them. Open addressing with linear probing, at most half full.
#pragma once

#include <cstdint>

struct ZSettingsEntry;

class ZSettingsKeyIndex {
public:
    ZSettingsKeyIndex() = default;
    ~ZSettingsKeyIndex();
    ZSettingsKeyIndex(const ZSettingsKeyIndex&) = delete;
    ZSettingsKeyIndex& operator=(const ZSettingsKeyIndex&) = delete;

    static uint32_t Hash(const char* key, int32_t length);

    // The entry whose key is these bytes, or null.
    ZSettingsEntry* Find(const char* key, int32_t length, uint32_t hash) const;
    // Adds an entry whose key is not in the index yet; false when memory fails.
    bool Insert(ZSettingsEntry* entry, uint32_t hash);
    void Remove(const ZSettingsEntry* entry);
    void Clear();

private:
    struct Slot {
        ZSettingsEntry* entry;
        uint32_t hash;
    };
    bool Grow();
    void Place(ZSettingsEntry* entry, uint32_t hash);

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0; // slot count - 1; 0 without slots
    uint32_t m_used = 0;
};
