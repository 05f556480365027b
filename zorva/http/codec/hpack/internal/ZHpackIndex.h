// Hash index of the encoder's table: for each name, and each name and value
// pair, the insertion number of the newest entry that has it. Entries are
// evicted oldest first, so an indexed number older than the table's oldest
// entry means "none", and eviction never has to touch the index.
#pragma once

#include <cstdint>

struct ZHpackIndexSlot {
    uint64_t key; // 0: empty
    uint64_t seq;
};

struct ZHpackIndex {
    ZHpackIndexSlot* slots = nullptr;
    uint32_t mask = 0;
    uint32_t used = 0; // slots ever filled (stale ones included)
};

namespace ZHpackIndexOps {

// Keys of a name and of a name and value pair (never 0).
uint64_t HashBytes(const char* data, uint32_t length);
inline uint64_t NameKey(uint64_t nameHash) {
    return (nameHash * 0x9E3779B97F4A7C15ull) | 1;
}
inline uint64_t PairKey(uint64_t nameHash, uint64_t valueHash) {
    uint64_t h = (nameHash ^ (valueHash * 0xC2B2AE3D27D4EB4Full)) * 0x165667B19E3779F9ull;
    return (h ^ (h >> 29)) | 1;
}

// Frees the slots.
void Release(ZHpackIndex* index);
// Room for `live` keys, emptying the index; false when memory fails.
bool Reset(ZHpackIndex* index, uint32_t live);
// Records seq for key, replacing an older number; stale slots (seq below
// oldest) are reused. False when the index is too full (rebuild it).
bool Put(ZHpackIndex* index, uint64_t key, uint64_t seq, uint64_t oldest);
// The number recorded for key if not stale, else UINT64_MAX.
uint64_t Find(const ZHpackIndex* index, uint64_t key, uint64_t oldest);

} // namespace ZHpackIndexOps
