// The HPACK dynamic table (RFC 7541 section 2.3.2): a ring of entries, the
// newest at dynamic index 0 (wire index 62). One per direction of a session,
// used on the session's thread only.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZHpackEntry {
    ZString name;
    ZString value;
    uint32_t size; // name + value + 32 octets
};

struct ZHpackIndex;

constexpr uint32_t kZHpackEntryOverhead = 32;
constexpr uint32_t kZHpackDefaultMaxSize = 4096;
constexpr uint32_t kZHpackMaxRingSlots = 0x3FFFFFFF;

struct ZHpackTable {
    ZHpackEntry* entries = nullptr; // ring of capacity slots
    uint32_t capacity = 0;          // 0, then 8, doubling
    uint32_t nextSlot = 0;          // the newest entry sits just before it
    uint32_t count = 0;
    uint32_t size = 0;
    uint32_t maxSize = kZHpackDefaultMaxSize;
    // Encoder: the smallest maximum set since the last size update written.
    // Decoder: the largest size a received size update may ask for.
    uint32_t limit = kZHpackDefaultMaxSize;
    bool updatePending = false;   // encoder: a size update is owed to the peer
    uint64_t inserted = 0;        // entries ever added; the newest is number inserted - 1
    ZHpackIndex* index = nullptr; // encoder: hash index of names and pairs

    ZHpackTable() = default;
    ~ZHpackTable();
    ZHpackTable(const ZHpackTable&) = delete;
    ZHpackTable& operator=(const ZHpackTable&) = delete;

    // Adds an entry, evicting the oldest until it fits. An entry larger than
    // the maximum size empties the table and is not added. False when the
    // entry was not added (too large, or the ring could not grow).
    static bool Insert(ZHpackTable* table, const ZString& name, const ZString& value);
    // Insert with the hashes of the name and value already at hand (the
    // encoder's; ignored without an index).
    static bool InsertHashed(ZHpackTable* table, const ZString& name, const ZString& value,
                             uint64_t nameHash, uint64_t valueHash);
    // Sets the maximum size and evicts the oldest entries beyond it.
    static void SetMaxSize(ZHpackTable* table, uint32_t size);
    // Encoder side of the peer's SETTINGS_HEADER_TABLE_SIZE: SetMaxSize, and
    // a size update owed, remembering the smallest maximum since the last one
    // written (the first change after a written update replaces it).
    static void SetEncoderMaxSize(ZHpackTable* table, uint32_t size);
    // Grows the ring to at least `entries` slots, oldest entry first at slot 0.
    static bool Reserve(ZHpackTable* table, uint32_t entries);
    // True when Insert of an entry of `entrySize` will not need to grow the
    // ring, growing it now if needed.
    static bool MakeRoom(ZHpackTable* table, uint32_t entrySize);
    // Dynamic index 0 is the newest entry; null past the count.
    static const ZHpackEntry* Get(const ZHpackTable* table, uint32_t index);
    static void EvictOldest(ZHpackTable* table);
    static void Clear(ZHpackTable* table);
    // Starts the encoder's hash index (lookups then cost no scan); false
    // when memory fails, and lookups keep scanning.
    static bool EnableIndex(ZHpackTable* table);
    // The wire index (62 and up) of the newest entry with the name, or with
    // the name and value when `value` is given; 0 when there is none.
    static uint32_t FindDynamic(const ZHpackTable* table, const ZString& name, const ZString* value,
                                uint64_t nameHash, uint64_t valueHash);
};
