// Dynamic table upkeep: insertion with eviction, resizing, ring growth.
#include "ZHpackTable.h"

#include "ZAlloc.h"

#include <new>

namespace {

uint32_t SlotOf(const ZHpackTable* t, uint32_t index) {
    return (t->nextSlot + t->capacity - 1 - index) & (t->capacity - 1);
}

// Entries that must go before an entry of entrySize fits.
uint32_t EvictionsFor(const ZHpackTable* t, uint32_t entrySize) {
    uint32_t evict = 0, size = t->size;
    while (evict < t->count && uint64_t(size) + entrySize > t->maxSize)
        size -= ZHpackTable::Get(t, t->count - 1 - evict++)->size;
    return evict;
}

} // namespace

ZHpackTable::~ZHpackTable() {
    Clear(this);
    ZFree(entries);
}

const ZHpackEntry* ZHpackTable::Get(const ZHpackTable* t, uint32_t index) {
    return index < t->count ? &t->entries[SlotOf(t, index)] : nullptr;
}

void ZHpackTable::EvictOldest(ZHpackTable* t) {
    if (t->count == 0) return;
    ZHpackEntry& e = t->entries[SlotOf(t, t->count - 1)];
    t->size -= e.size;
    e.~ZHpackEntry();
    t->count--;
}

void ZHpackTable::Clear(ZHpackTable* t) {
    while (t->count > 0)
        EvictOldest(t);
}

bool ZHpackTable::Reserve(ZHpackTable* t, uint32_t wanted) {
    if (wanted <= t->capacity) return true;
    uint32_t capacity = t->capacity ? t->capacity : 8;
    while (capacity < wanted && capacity <= kZHpackMaxRingSlots / 2)
        capacity *= 2;
    if (capacity < wanted) return false;
    auto* ring = static_cast<ZHpackEntry*>(ZMalloc(uint64_t(capacity) * sizeof(ZHpackEntry)));
    if (!ring) return false;
    for (uint32_t i = 0; i < t->count; i++) {
        ZHpackEntry& old = t->entries[SlotOf(t, t->count - 1 - i)];
        new (&ring[i]) ZHpackEntry{static_cast<ZString&&>(old.name),
                                   static_cast<ZString&&>(old.value), old.size};
        old.~ZHpackEntry();
    }
    ZFree(t->entries);
    t->entries = ring;
    t->capacity = capacity;
    t->nextSlot = t->count & (capacity - 1);
    return true;
}

bool ZHpackTable::MakeRoom(ZHpackTable* t, uint32_t entrySize) {
    if (entrySize > t->maxSize) return true; // Insert only empties the table
    uint32_t after = t->count - EvictionsFor(t, entrySize) + 1;
    return after <= t->capacity || Reserve(t, after);
}

bool ZHpackTable::Insert(ZHpackTable* t, const ZString& name, const ZString& value) {
    uint64_t entrySize = uint64_t(name.Length()) + uint64_t(value.Length()) + kZHpackEntryOverhead;
    if (entrySize > t->maxSize) {
        Clear(t);
        return false;
    }
    uint32_t evict = EvictionsFor(t, uint32_t(entrySize));
    for (uint32_t i = 0; i < evict; i++)
        EvictOldest(t);
    if (t->count == t->capacity && !Reserve(t, t->count + 1)) return false;
    new (&t->entries[t->nextSlot]) ZHpackEntry{name, value, uint32_t(entrySize)};
    t->nextSlot = (t->nextSlot + 1) & (t->capacity - 1);
    t->count++;
    t->size += uint32_t(entrySize);
    return true;
}

void ZHpackTable::SetMaxSize(ZHpackTable* t, uint32_t size) {
    t->maxSize = size;
    while (t->size > size)
        EvictOldest(t);
}

void ZHpackTable::SetEncoderMaxSize(ZHpackTable* t, uint32_t size) {
    t->limit = t->updatePending && t->limit < size ? t->limit : size;
    t->updatePending = true;
    SetMaxSize(t, size);
}
