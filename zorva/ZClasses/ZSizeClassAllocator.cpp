/*
 * Serves small requests from one pool per power-of-two size class and passes the rest to a parent
 * allocator, including small ones whose pool has no block left. A pool is set up on the first
 * request for its class. Free and Realloc are not told a block's size class, so they look for the
 * pool whose address range holds the pointer and treat one found in no pool as the parent's.
 */
#include "ZSizeClassAllocator.h"

#include <cstring>

ZSizeClassAllocator::~ZSizeClassAllocator() {
    ReleasePools();
}

void ZSizeClassAllocator::Lock(int cls) {
    for (;;) {
        uint32_t expected = 0;
        if (locks_[cls].compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed))
            return;
        while (locks_[cls].load(std::memory_order_relaxed) != 0)
            __builtin_ia32_pause();
    }
}

bool ZSizeClassAllocator::SetParent(ZAllocator* parent) {
    // The pools were set up with the old parent, so they must give up their arenas before it is
    // replaced.
    ReleasePools();
    parent_ = parent;
    return parent != nullptr;
}

void ZSizeClassAllocator::ReleasePools() {
    for (int c = 0; c < kClassCount; c++) {
        Lock(c);
        if (ready_[c].load(std::memory_order_relaxed)) pools_[c].ReleaseArena();
        ready_[c].store(0, std::memory_order_release);
        used_[c].store(0, std::memory_order_relaxed);
        Unlock(c);
    }
}

int ZSizeClassAllocator::ClassOf(uint64_t n) {
    if (n <= kMinBlock) return 0;
    // The position of the top bit of n - 1, less 3: above kMinBlock, 100 and 128 give class 3 and
    // 129 gives class 4.
    return (31 - __builtin_clz(uint32_t(n - 1))) - 3;
}

void* ZSizeClassAllocator::Alloc(uint64_t size) {
    if (!parent_ || size > kZAllocMaxSize) return nullptr;
    uint64_t n = size < kMinBlock ? kMinBlock : size;
    if (n <= kMaxBlock) {
        int c = ClassOf(n);
        Lock(c);
        if (!ready_[c].load(std::memory_order_relaxed)) {
            pools_[c].Init(parent_, kBlocksPerClass, kMinBlock << c);
            ready_[c].store(1, std::memory_order_release);
        }
        void* p = pools_[c].TakeBlock(n);
        if (p) used_[c].fetch_add(1, std::memory_order_relaxed);
        Unlock(c);
        if (p) return p;
    }
    return parent_->Alloc(n);
}

void* ZSizeClassAllocator::Calloc(int32_t count, uint64_t size) {
    return CallocViaAlloc(count, size);
}

int ZSizeClassAllocator::ClassHolding(const void* p) const {
    for (int c = 0; c < kClassCount; c++) {
        // Runs without the lock. The acquire pairs with the release store in Alloc, so a pool seen
        // as ready is also seen initialised.
        if (ready_[c].load(std::memory_order_acquire) && pools_[c].ContainsAddress(p)) return c;
    }
    return -1;
}

void ZSizeClassAllocator::Free(void* p) {
    if (!p || !parent_) return;
    int c = ClassHolding(p);
    if (c < 0) {
        parent_->Free(p);
        return;
    }
    Lock(c);
    if (pools_[c].OwnsBlock(p)) {
        pools_[c].Free(p);
        used_[c].fetch_sub(1, std::memory_order_relaxed);
    }
    Unlock(c);
}

void* ZSizeClassAllocator::Realloc(void* p, uint64_t size) {
    if (!p) return Alloc(size);
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    if (!parent_ || size > kZAllocMaxSize) return nullptr;
    int c = ClassHolding(p);
    if (c < 0) return parent_->Realloc(p, size);

    Lock(c);
    bool owned = pools_[c].OwnsBlock(p);
    uint32_t payload = pools_[c].BlockSize();
    // The lock must be given up here: Free(p) below takes the same one, and it is not recursive.
    Unlock(c);
    if (!owned) return nullptr;
    if (payload >= size) return p;
    // Allocated outside the lock: a larger class or the parent may serve it.
    void* q = Alloc(size);
    if (!q) return nullptr;
    // size exceeds payload at this point, so the whole old block fits in q.
    memcpy(q, p, payload);
    Free(p);
    return q;
}
