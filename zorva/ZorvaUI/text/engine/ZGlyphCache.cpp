// The glyph cache: open addressing with linear probing, kept below three
// quarters full by doubling.
#include "ZAlloc.h"
#include "ZGlyphEngine.h"

ZGlyphCacheEntry* ZGlyphEngine::FindSlot(ZGlyphCacheEntry* table, int32_t capacity, uint32_t key,
                                         bool* found) {
    *found = false;
    if (!table || capacity <= 0) return nullptr;
    // Works as a modulo only because capacity is a power of two.
    uint32_t mask = uint32_t(capacity) - 1;
    uint32_t at = ((key ^ 2166136261u) * 16777619u) & mask;
    for (int32_t probe = 0; probe < capacity; probe++, at = (at + 1) & mask) {
        // Entries are never removed one by one, so the first empty slot on the path proves that
        // the key is absent.
        if (table[at].key == 0) return &table[at];
        if (table[at].key == key) {
            *found = true;
            return &table[at];
        }
    }
    return nullptr;
}

bool ZGlyphEngine::GrowTable(int32_t newCapacity) {
    if (newCapacity <= capacity || newCapacity > kZGlyphMaxTable) return false;
    auto* grown = static_cast<ZGlyphCacheEntry*>(ZCalloc(newCapacity, sizeof(ZGlyphCacheEntry)));
    if (!grown) return false;
    // A slot depends on the mask, so entries must be placed anew. The larger table has room for
    // them all.
    for (int32_t i = 0; i < capacity; i++) {
        if (table[i].key == 0) continue;
        bool found;
        *FindSlot(grown, newCapacity, table[i].key, &found) = table[i];
    }
    // Slot pointers taken before this call are now dangling; look the key up again.
    ZFree(table);
    table = grown;
    capacity = newCapacity;
    return true;
}
