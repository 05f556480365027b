// A chained hash table of ZVarValue cells keyed by unsigned 32-bit integers.
// The table stores cells but never releases what they point to: that is the
// owner's job. Not thread-safe.
#pragma once

#include "ZVarValue.h"

#include <cstdint>

struct ZUIntHashNode {
    uint32_t key;
    ZVarValue cell;
    ZUIntHashNode* prev;
    ZUIntHashNode* next;
};

struct ZUIntHashMap {
    ZUIntHashNode** buckets;
    uint32_t capacity; // bucket count; a key's bucket is key mod capacity
    int32_t count;

    // Zero-initialise ({}) to construct: no buckets.
    // New table of max(n, 5) buckets; drops all nodes. False above
    // 0x7ffffff or without memory (the old table is then kept).
    bool Init(uint32_t n);
    // Drops everything, then allocates n buckets when 0 < n <= 0x7ffffff.
    void Reset(uint32_t n);
    // False when the key is present, there are no buckets, or no memory.
    // Doubles the buckets at 75% load; a failed growth keeps the old table.
    bool Insert(uint32_t key, ZVarValue cell);
    // The key's cell, or tag 0 with a null payload.
    ZVarValue Get(uint32_t key) const;
    // Stores the cell; returns the one it replaced (tag 0 when newly added).
    ZVarValue Replace(uint32_t key, ZVarValue cell);
    bool Contains(uint32_t key) const;
    bool Remove(uint32_t key);
    void Clear();       // keeps the bucket array
    void FreeBuckets(); // frees nodes and buckets
};
