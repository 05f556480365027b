// One record table of the store: a contiguous array with room for
// `capacity` records of which the first `count` are in use. Only those are
// built: a slot becomes a default record when it is appended and is
// destroyed when it leaves the table, so a large table costs memory only
// for what it holds. Tables grow by doubling from 16 slots, never beyond
// their limit (0: no limit). Every other store file changes a table's shape
// only through these operations.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "EMRecordArray.h"
#include "ZAlloc.h"
#include "ZString.h"

template <class Record>
struct EMStoreTable {
    Record* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t limit = 0;

    explicit EMStoreTable(int32_t maxRecords) : limit(maxRecords) {}
    ~EMStoreTable() { Clear(true); }
    EMStoreTable(const EMStoreTable&) = delete;
    EMStoreTable& operator=(const EMStoreTable&) = delete;

    bool IsFull() const { return limit > 0 && count >= limit; }

    // Room for `needed` records. False, with the table unchanged, when that
    // is beyond the limit or memory fails.
    bool Reserve(int32_t needed);
    // A fresh default record at the end; null when the table is full or
    // cannot grow.
    Record* Append();
    // Later records move down one place; nothing for an index outside the table.
    void RemoveAt(int32_t index);
    // Removes every record whose flag is set (`marked` has one per record)
    // in one pass; the others keep their order.
    void RemoveMarked(const bool* marked);
    // Destroys every record (accounts wipe their secrets); releaseStorage
    // also frees the array, otherwise it stays for reuse.
    void Clear(bool releaseStorage);

private:
    static void MoveDown(Record& target, Record& source) {
        if constexpr (requires(Record & a, Record & b) { Record::MoveAssign(a, b); })
            Record::MoveAssign(target, source);
        else
            Record::Assign(target, source);
    }
};

// The index of the first record whose id has exactly these bytes, or -1
// (also for null or empty ids): lookups compare byte for byte, in table order.
template <class Record>
int32_t EMStoreFindId(const EMStoreTable<Record>& table, const char* id, int32_t length) {
    if (!id || length <= 0) return -1;
    for (int32_t i = 0; i < table.count; i++) {
        const ZString& candidate = table.items[i].id;
        if (candidate.Length() == length && memcmp(candidate.CStr(), id, size_t(length)) == 0)
            return i;
    }
    return -1;
}

template <class Record>
int32_t EMStoreFindId(const EMStoreTable<Record>& table, const char* id) {
    return EMStoreFindId(table, id, id ? int32_t(strlen(id)) : 0);
}

template <class Record>
bool EMStoreTable<Record>::Reserve(int32_t needed) {
    if (needed <= capacity) return true;
    if (limit > 0 && needed > limit) return false;
    int32_t grown = capacity < 1 ? 16 : capacity;
    while (grown < needed) {
        if (grown > 0x20000000) return false;
        grown *= 2;
    }
    if (limit > 0 && grown > limit) grown = limit;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(uint64_t(grown), uint64_t(sizeof(Record)), &bytes)) return false;
    // The message table fills tens of megabytes at start-up.
    auto* fresh = static_cast<Record*>(ZMallocLargeBlock(bytes));
    if (!fresh) return false;
    for (int32_t i = 0; i < count; i++) {
        new (&fresh[i]) Record();
        MoveDown(fresh[i], items[i]);
    }
    EMDestroyRecords(items, count);
    ZFreeLargeBlock(items);
    items = fresh;
    capacity = grown;
    return true;
}

template <class Record>
Record* EMStoreTable<Record>::Append() {
    if (IsFull() || (count >= capacity && !Reserve(count + 1))) return nullptr;
    return new (&items[count++]) Record();
}

template <class Record>
void EMStoreTable<Record>::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) return;
    for (int32_t i = index; i + 1 < count; i++)
        MoveDown(items[i], items[i + 1]);
    count--;
    items[count].~Record(); // an account wipes its secrets here
}

template <class Record>
void EMStoreTable<Record>::RemoveMarked(const bool* marked) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++) {
        if (marked[i]) continue;
        if (kept != i) MoveDown(items[kept], items[i]);
        kept++;
    }
    for (int32_t i = count - 1; i >= kept; i--)
        items[i].~Record();
    count = kept;
}

template <class Record>
void EMStoreTable<Record>::Clear(bool releaseStorage) {
    EMDestroyRecords(items, count);
    count = 0;
    if (!releaseStorage) return;
    ZFreeLargeBlock(items);
    items = nullptr;
    capacity = 0;
}
