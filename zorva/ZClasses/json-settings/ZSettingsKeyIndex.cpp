/*
 * Maps key bytes to settings entries through an array of slots, probed one by one from hash &
 * m_mask. Insert grows the array when it would pass half full, then places the entry; Find and
 * Remove walk the same run, which ends at the first slot without an entry. The index owns the
 * slots but not the entries, so an entry must be removed before its key changes or its memory
 * goes.
 */
#include "ZSettingsKeyIndex.h"

#include "ZAlloc.h"
#include "ZChecksum.h"
#include "ZSettingsFile.h"

#include <cstring>

namespace {

bool SameKey(const ZSettingsEntry* entry, const char* key, int32_t length) {
    // The NUL test rejects longer stored keys: "ab" with length 2 does not match "abc". The length
    // must stay below kKeySize.
    return memcmp(entry->key, key, size_t(length)) == 0 && entry->key[length] == '\0';
}

} // namespace

ZSettingsKeyIndex::~ZSettingsKeyIndex() {
    ZFree(m_slots);
}

uint32_t ZSettingsKeyIndex::Hash(const char* key, int32_t length) {
    return ZFnv1a32(key, length);
}

ZSettingsEntry* ZSettingsKeyIndex::Find(const char* key, int32_t length, uint32_t hash) const {
    if (!m_slots) return nullptr;
    for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& s = m_slots[i];
        if (!s.entry) return nullptr;
        if (s.hash == hash && SameKey(s.entry, key, length)) return s.entry;
    }
}

void ZSettingsKeyIndex::Place(ZSettingsEntry* entry, uint32_t hash) {
    uint32_t i = hash & m_mask;
    while (m_slots[i].entry)
        i = (i + 1) & m_mask;
    m_slots[i] = Slot{entry, hash};
}

bool ZSettingsKeyIndex::Grow() {
    uint32_t count = m_slots ? (m_mask + 1) * 2 : 64;
    // The count wraps to 0 when doubling overflows.
    if (count == 0 || count > (1u << 30)) return false;
    auto* grown = static_cast<Slot*>(ZCalloc(int32_t(count), sizeof(Slot)));
    if (!grown) return false;
    Slot* old = m_slots;
    uint32_t oldCount = old ? m_mask + 1 : 0;
    m_slots = grown;
    m_mask = count - 1;
    for (uint32_t i = 0; i < oldCount; i++)
        if (old[i].entry) Place(old[i].entry, old[i].hash);
    ZFree(old);
    return true;
}

bool ZSettingsKeyIndex::Insert(ZSettingsEntry* entry, uint32_t hash) {
    // With 64 slots the 32nd entry still fits; the 33rd gives 66 > 64 and doubles the array. The
    // free slots are what end every probe loop.
    if ((m_used + 1) * 2 > (m_slots ? m_mask + 1 : 0) && !Grow()) return false;
    Place(entry, hash);
    m_used++;
    return true;
}

// Backward-shift deletion: later members of the probe run move up so that
// no search stops early at the freed slot.
void ZSettingsKeyIndex::Remove(const ZSettingsEntry* entry) {
    if (!m_slots || !entry) return;
    uint32_t i = Hash(entry->key, int32_t(strlen(entry->key))) & m_mask;
    while (m_slots[i].entry && m_slots[i].entry != entry)
        i = (i + 1) & m_mask;
    if (!m_slots[i].entry) return;
    for (uint32_t j = (i + 1) & m_mask; m_slots[j].entry; j = (j + 1) & m_mask) {
        // With 64 slots, i = 62 and j = 1, an entry with home 63 stays, while one with home 62
        // moves into the gap.
        uint32_t home = m_slots[j].hash & m_mask;
        // Moves when its home is not cyclically inside (i, j].
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        m_slots[i] = m_slots[j];
        i = j;
    }
    m_slots[i] = Slot{nullptr, 0};
    m_used--;
}

void ZSettingsKeyIndex::Clear() {
    if (m_slots) memset(m_slots, 0, sizeof(Slot) * (size_t(m_mask) + 1));
    m_used = 0;
}
