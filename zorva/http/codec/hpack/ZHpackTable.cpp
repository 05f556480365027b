// Dynamic table upkeep: insertion with eviction, resizing, ring growth.
#include "ZHpackTable.h"

#include "ZAlloc.h"
#include "ZHpackBytes.h"
#include "ZHpackIndex.h"

#include <cstring>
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
    if (index) {
        ZHpackIndexOps::Release(index);
        ZFree(index);
    }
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
    if (entrySize > t->maxSize || t->count < t->capacity) return true; // no growth needed
    uint32_t after = t->count - EvictionsFor(t, entrySize) + 1;
    return after <= t->capacity || Reserve(t, after);
}

namespace {

bool SameText(const ZString& a, const ZString& b) {
    return a.Length() == b.Length() && ZHpackSameBytes(a.CStr(), b.CStr(), uint32_t(a.Length()));
}

bool EntryMatches(const ZHpackEntry* e, const ZString& name, const ZString* value) {
    return SameText(e->name, name) && (!value || SameText(e->value, *value));
}

uint64_t Oldest(const ZHpackTable* t) {
    return t->inserted - t->count;
}

void IndexEntry(ZHpackTable* t, const ZHpackEntry& e, uint64_t seq) {
    using namespace ZHpackIndexOps;
    uint64_t hn = NameHash(e.name.CStr(), uint32_t(e.name.Length()));
    uint64_t hv = HashBytes(e.value.CStr(), uint32_t(e.value.Length()));
    Put(t->index, PairKey(hn, hv), seq, Oldest(t));
    Put(t->index, NameKey(hn), seq, Oldest(t));
}

void CopyEntry(ZHpackTable* t, const ZHpackEntry& e, uint64_t seq) {
    ZHpackIndexOps::PutCopy(t->index, seq, e.name.CStr(), uint32_t(e.name.Length()), e.value.CStr(),
                            uint32_t(e.value.Length()));
}

// A fresh table's index starts with room for the entries a table of its
// maximum size holds when they average 64 octets (32 of them overhead), so
// it is not rebuilt again and again as it fills. Capped so the index stays
// small enough for the cache; larger tables grow by rebuilds.
uint32_t PlannedEntries(const ZHpackTable* t) {
    uint32_t planned = t->maxSize / 64 < 64 ? t->maxSize / 64 : 64;
    return t->count > planned ? t->count : planned;
}

// Copies of every live entry; without memory for them, lookups compare the
// entries themselves.
void RefillCopies(ZHpackTable* t) {
    if (!ZHpackIndexOps::ResizeCopies(t->index, PlannedEntries(t))) return;
    for (uint32_t i = 0; i < t->count; i++)
        CopyEntry(t, *ZHpackTable::Get(t, i), t->inserted - 1 - i);
}

// Refills the index from the live entries, oldest first so newer ones win;
// sized by the entries held (or planned), so it stays small enough to live
// in the cache.
bool RebuildIndex(ZHpackTable* t) {
    if (!ZHpackIndexOps::Reset(t->index, 2 * PlannedEntries(t))) return false;
    for (uint32_t i = t->count; i > 0; i--)
        IndexEntry(t, *ZHpackTable::Get(t, i - 1), t->inserted - i);
    RefillCopies(t);
    return true;
}

void DropIndex(ZHpackTable* t) {
    ZHpackIndexOps::Release(t->index);
    ZFree(t->index);
    t->index = nullptr;
}

// Records the newest entry; a full index is rebuilt, and one that cannot be
// is dropped (lookups then scan).
void IndexNewest(ZHpackTable* t, uint64_t hn, uint64_t hv) {
    using namespace ZHpackIndexOps;
    uint64_t seq = t->inserted - 1;
    if (Put(t->index, PairKey(hn, hv), seq, Oldest(t)) &&
        Put(t->index, NameKey(hn), seq, Oldest(t))) {
        if (!CopiesFit(t->index, t->count)) return RefillCopies(t);
        return CopyEntry(t, *ZHpackTable::Get(t, 0), seq);
    }
    if (!RebuildIndex(t)) DropIndex(t);
}

} // namespace

bool ZHpackTable::EnableIndex(ZHpackTable* t) {
    if (t->index) return true;
    void* block = ZMalloc(sizeof(ZHpackIndex));
    if (!block) return false;
    t->index = new (block) ZHpackIndex();
    if (RebuildIndex(t)) return true;
    DropIndex(t);
    return false;
}

uint32_t ZHpackTable::FindDynamic(const ZHpackTable* t, const ZString& name, const ZString* value,
                                  uint64_t nameHash, uint64_t valueHash) {
    using namespace ZHpackIndexOps;
    if (t->index) {
        uint64_t key = value ? PairKey(nameHash, valueHash) : NameKey(nameHash);
        uint64_t seq = Find(t->index, key, Oldest(t));
        if (seq == UINT64_MAX) return 0;
        uint32_t i = uint32_t(t->inserted - 1 - seq);
        const ZHpackEntry* e = Get(t, i);
        // A hash collision falls back to the scan.
        if (EntryMatches(e, name, value)) return 62 + i;
    }
    for (uint32_t i = 0; i < t->count; i++) {
        const ZHpackEntry* e = Get(t, i);
        if (EntryMatches(e, name, value)) return 62 + i;
    }
    return 0;
}

bool ZHpackTable::Insert(ZHpackTable* t, const ZString& name, const ZString& value) {
    if (!t->index) return InsertHashed(t, name, value, 0, 0);
    uint64_t hn = ZHpackIndexOps::NameHash(name.CStr(), uint32_t(name.Length()));
    uint64_t hv = ZHpackIndexOps::HashBytes(value.CStr(), uint32_t(value.Length()));
    return InsertHashed(t, name, value, hn, hv);
}

bool ZHpackTable::InsertHashed(ZHpackTable* t, const ZString& name, const ZString& value,
                               uint64_t nameHash, uint64_t valueHash) {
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
    t->inserted++;
    if (t->index) IndexNewest(t, nameHash, valueHash);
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
