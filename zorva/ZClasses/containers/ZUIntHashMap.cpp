/*
 * A key's bucket heads a doubly linked chain that lookups walk from the front. Insert puts a new
 * node at the head and, when the load is high enough, relinks the existing nodes into a larger
 * bucket array without copying them. Init or Reset must supply buckets before Insert can succeed,
 * while lookups, removal and clearing also accept a table that has none.
 */
#include "ZUIntHashMap.h"

#include "ZAlloc.h"

namespace {

constexpr uint32_t kMaxBuckets = 0x7ffffff;
constexpr uint32_t kGrowBelow = 0x4000000;
constexpr uint32_t kMinBuckets = 5;

ZUIntHashNode** NewBuckets(uint32_t n) {
    return static_cast<ZUIntHashNode**>(ZCalloc(int32_t(n), sizeof(ZUIntHashNode*)));
}

void FreeChains(ZUIntHashNode** buckets, uint32_t capacity) {
    for (uint32_t b = 0; b < capacity; ++b) {
        for (ZUIntHashNode* n = buckets[b]; n;) {
            ZUIntHashNode* next = n->next;
            ZFree(n);
            n = next;
        }
        buckets[b] = nullptr;
    }
}

// A null prev marks the first node of a chain; Remove relies on that to know when the bucket
// itself must change.
void PushFront(ZUIntHashNode** slot, ZUIntHashNode* node) {
    node->prev = nullptr;
    node->next = *slot;
    if (*slot) (*slot)->prev = node;
    *slot = node;
}

} // namespace

bool ZUIntHashMap::Init(uint32_t n) {
    if (n > kMaxBuckets) return false;
    if (n < kMinBuckets) n = kMinBuckets;
    // Allocating before the old table is dropped is what lets a failure leave it intact; Reset
    // works in the opposite order.
    ZUIntHashNode** fresh = NewBuckets(n);
    if (!fresh) return false;
    FreeBuckets();
    buckets = fresh;
    capacity = n;
    return true;
}

void ZUIntHashMap::Reset(uint32_t n) {
    FreeBuckets();
    if (n == 0 || n > kMaxBuckets) return;
    buckets = NewBuckets(n);
    capacity = buckets ? n : 0;
}

static ZUIntHashNode* Find(const ZUIntHashMap& m, uint32_t key) {
    // Without buckets the capacity is 0, so this test also keeps the modulo below from dividing by
    // zero.
    if (!m.buckets) return nullptr;
    for (ZUIntHashNode* n = m.buckets[key % m.capacity]; n; n = n->next)
        if (n->key == key) return n;
    return nullptr;
}

bool ZUIntHashMap::Insert(uint32_t key, ZVarValue cell) {
    if (!buckets || Find(*this, key)) return false;
    auto* node = static_cast<ZUIntHashNode*>(ZMalloc(sizeof(ZUIntHashNode)));
    if (!node) return false;
    node->key = key;
    node->cell = cell;
    PushFront(&buckets[key % capacity], node);
    ++count;

    // With 5 buckets the fourth entry triggers growth: 300 is below 375, 400 is not. From
    // 0x4000000 buckets on, the array stays as it is and the chains just get longer.
    if (uint64_t(count) * 100 < uint64_t(capacity) * 75 || capacity >= kGrowBelow) return true;
    uint32_t grown = capacity * 2;
    ZUIntHashNode** fresh = NewBuckets(grown);
    if (!fresh) return true; // keeps working at a higher load
    for (uint32_t b = 0; b < capacity; ++b) {
        for (ZUIntHashNode* n = buckets[b]; n;) {
            // PushFront overwrites n->next, so the rest of the old chain has to be remembered
            // first.
            ZUIntHashNode* next = n->next;
            PushFront(&fresh[n->key % grown], n);
            n = next;
        }
    }
    ZFree(buckets);
    buckets = fresh;
    capacity = grown;
    return true;
}

ZVarValue ZUIntHashMap::Get(uint32_t key) const {
    ZUIntHashNode* n = Find(*this, key);
    return n ? n->cell : ZVarValue{};
}

ZVarValue ZUIntHashMap::Replace(uint32_t key, ZVarValue cell) {
    if (ZUIntHashNode* n = Find(*this, key)) {
        // The old cell is handed back unreleased; the caller now owns what it holds.
        ZVarValue old = n->cell;
        n->cell = cell;
        return old;
    }
    Insert(key, cell);
    return ZVarValue{};
}

bool ZUIntHashMap::Contains(uint32_t key) const {
    return Find(*this, key) != nullptr;
}

bool ZUIntHashMap::Remove(uint32_t key) {
    ZUIntHashNode* n = Find(*this, key);
    if (!n) return false;
    if (n->prev)
        n->prev->next = n->next;
    else
        buckets[key % capacity] = n->next;
    if (n->next) n->next->prev = n->prev;
    ZFree(n);
    --count;
    return true;
}

void ZUIntHashMap::Clear() {
    if (buckets) FreeChains(buckets, capacity);
    count = 0;
}

void ZUIntHashMap::FreeBuckets() {
    // The nodes can be reached only through the buckets, so they must go first.
    Clear();
    ZFree(buckets);
    buckets = nullptr;
    capacity = 0;
}
