// Hash index of the encoder's table: for each name, and each name and value
// pair, the insertion number of the newest entry that has it. Entries are
// evicted oldest first, so an indexed number older than the table's oldest
// entry means "none", and eviction never has to touch the index.
#pragma once

#include "ZHpackBytes.h"
#include "ZHpackTables.h"

#include <cstdint>
#include <cstring>

struct ZHpackIndexSlot {
    uint64_t key; // 0: empty
    uint64_t seq;
};

// A live entry's name and value bytes when together they fit: confirming an
// index hit then reads one line of a small array, not the entry's two string
// blocks, which belong to older header lists and are mostly out of cache.
struct ZHpackEntryCopy {
    uint32_t nameLength; // kZHpackNoCopy: too long, compare the entry itself
    uint32_t valueLength;
    char bytes[56];
};

constexpr uint32_t kZHpackNoCopy = UINT32_MAX;

struct ZHpackIndex {
    ZHpackIndexSlot* slots = nullptr;
    uint32_t mask = 0;
    uint32_t used = 0;                 // slots ever filled (stale ones included)
    ZHpackEntryCopy* copies = nullptr; // by insertion number & copyMask; null: none
    uint32_t copyMask = 0;
};

namespace ZHpackIndexOps {

// Up to 32 bytes are read whole; longer texts by six words spread over them.
// The index only narrows the search: a lookup still compares the strings and
// falls back to a scan, so texts that differ only between the words read
// cost time, never a wrong answer.
inline uint64_t HashBytes(const char* p, uint32_t n) {
    uint64_t a = n * 0x9E3779B97F4A7C15ull, b = 0, c = 0;
    if (n < 8) {
        uint64_t w = 0;
        if (n >= 4) {
            uint32_t lo, hi;
            memcpy(&lo, p, 4);
            memcpy(&hi, p + n - 4, 4);
            w = uint64_t(hi) << 32 | lo;
        } else if (n > 0) {
            w = uint64_t(uint8_t(p[0])) << 16 | uint64_t(uint8_t(p[n / 2])) << 8 |
                uint8_t(p[n - 1]);
        }
        a ^= w * 0xC2B2AE3D27D4EB4Full;
    } else if (n <= 16) {
        b = ZLoadUnaligned64(p) * 0xC2B2AE3D27D4EB4Full;
        c = ZLoadUnaligned64(p + n - 8) * 0x165667B19E3779F9ull;
    } else if (n <= 32) {
        b = (ZLoadUnaligned64(p) + ZLoadUnaligned64(p + 8)) * 0xC2B2AE3D27D4EB4Full;
        c = (ZLoadUnaligned64(p + n - 16) ^ ZLoadUnaligned64(p + n - 8)) * 0x165667B19E3779F9ull;
    } else {
        b = (ZLoadUnaligned64(p) + ZLoadUnaligned64(p + 8) * 3) * 0xC2B2AE3D27D4EB4Full;
        c = (ZLoadUnaligned64(p + n / 2 - 8) + ZLoadUnaligned64(p + n / 2) * 5) *
            0x165667B19E3779F9ull;
        a ^= (ZLoadUnaligned64(p + n - 16) + ZLoadUnaligned64(p + n - 8) * 7) *
             0x27D4EB2F165667C5ull;
    }
    uint64_t h = a ^ (b + (c << 17 | c >> 47));
    h ^= h >> 31;
    h *= 0x9FB21C651E98DF25ull;
    return h ^ (h >> 29);
}

// A static name's hash comes from its first index: the encoder has found
// that index already and need not read the name again.
inline uint64_t StaticNameHash(uint32_t first) {
    uint64_t h = (first + 1) * 0x9FB21C651E98DF25ull;
    return h ^ (h >> 29);
}

// The hash names are indexed by: static names by index, others by bytes.
inline uint64_t NameHash(const char* p, uint32_t n) {
    if (n == 0) return HashBytes(p, n);
    const ZHpackStaticNameSlot& slot = ZHpackStaticNameSlotOf(p, n);
    if (!slot.first) return HashBytes(p, n);
    const ZHpackStaticEntry& e = kZHpackStaticTable[slot.first - 1];
    if (e.nameLength != n || !ZHpackSameBytes(e.name, p, n)) return HashBytes(p, n);
    return StaticNameHash(slot.first);
}

// Keys of a name and of a name and value pair (never 0).
inline uint64_t NameKey(uint64_t nameHash) {
    return (nameHash * 0x9E3779B97F4A7C15ull) | 1;
}
inline uint64_t PairKey(uint64_t nameHash, uint64_t valueHash) {
    uint64_t h = (nameHash ^ (valueHash * 0xC2B2AE3D27D4EB4Full)) * 0x165667B19E3779F9ull;
    return (h ^ (h >> 29)) | 1;
}

// Frees the slots and the copies.
void Release(ZHpackIndex* index);
// Room for `live` keys, emptying the index; false when memory fails.
bool Reset(ZHpackIndex* index, uint32_t live);
// Records seq for key, replacing an older number; stale slots (seq below
// oldest) are reused. False when the index is too full (rebuild it).
bool Put(ZHpackIndex* index, uint64_t key, uint64_t seq, uint64_t oldest);
// The number recorded for key if not stale, else UINT64_MAX. Inline: the
// encoder probes twice per field.
inline uint64_t Find(const ZHpackIndex* index, uint64_t key, uint64_t oldest) {
    if (!index->slots) return UINT64_MAX;
    for (uint32_t i = uint32_t(key) & index->mask;; i = (i + 1) & index->mask) {
        const ZHpackIndexSlot& s = index->slots[i];
        if (s.key == key) return s.seq >= oldest ? s.seq : UINT64_MAX;
        if (s.key == 0) return UINT64_MAX;
    }
}

// True when the copies have room for `live` entries by insertion number.
inline bool CopiesFit(const ZHpackIndex* index, uint32_t live) {
    return index->copies && live <= index->copyMask + 1;
}
// A fresh array with room for `live` entries, all to be written again; false
// when memory fails (no copies are then kept).
bool ResizeCopies(ZHpackIndex* index, uint32_t live);
// Records entry seq's bytes, or that they are too long to copy.
void PutCopy(ZHpackIndex* index, uint64_t seq, const char* name, uint32_t nameLength,
             const char* value, uint32_t valueLength);
// Entry seq's copy (seq must be live); null when no copies are kept.
inline const ZHpackEntryCopy* CopyOf(const ZHpackIndex* index, uint64_t seq) {
    return index->copies ? &index->copies[seq & index->copyMask] : nullptr;
}

} // namespace ZHpackIndexOps
