#include "ZSizeClassAllocator.h"

#include "ZSysThread.h"

#include <cstring>

// One thread's free lists for one allocator. Blocks in a list are tagged
// FREE, so a second free of them is seen and ignored, and are chained
// through their headers' `older` links.
struct ZSizeClassCache {
    struct Bin {
        ZPoolAllocator::BlockHeader* head = nullptr;
        ZPoolAllocator::BlockHeader* tail = nullptr;
        // Read by UsedCount on other threads, hence atomic; only this
        // thread writes it.
        std::atomic<int32_t> count{0};
    };
    // Cleared, under the registry lock, when the allocator goes away.
    std::atomic<ZSizeClassAllocator*> owner{nullptr};
    ZSizeClassCache* next = nullptr; // in the owner's list
    Bin bins[ZSizeClassAllocator::kClassCount];
};

namespace {

// About a microsecond of pauses: longer than the few loads and stores a
// holder does, shorter than a sleep and wake in the kernel.
constexpr int kSpinRounds = 64;
// Allocators one thread keeps lists for at once; a thread that uses more
// serves the rest straight from their pools.
constexpr int kCachesPerThread = 4;

void LockWord(std::atomic<uint32_t>& word) {
    for (int i = 0; i < kSpinRounds; i++) {
        uint32_t expected = 0;
        if (word.load(std::memory_order_relaxed) == 0 &&
            word.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                       std::memory_order_relaxed))
            return;
        __builtin_ia32_pause();
    }
    // Marks the lock as having sleepers, so the holder's unlock wakes one;
    // taking it this way leaves the mark on, which costs at most a spare wake.
    while (word.exchange(2, std::memory_order_acquire) != 0)
        ZSysFutexWait(&word, 2);
}

void UnlockWord(std::atomic<uint32_t>& word) {
    if (word.exchange(0, std::memory_order_release) == 2) ZSysFutexWake(&word, 1);
}

// Guards every allocator's list of caches and the caches' owner links.
std::atomic<uint32_t> gRegistryLock{0};

struct RegistryGuard {
    RegistryGuard() { LockWord(gRegistryLock); }
    ~RegistryGuard() { UnlockWord(gRegistryLock); }
};

std::atomic_ref<uint32_t> TagOf(ZPoolAllocator::BlockHeader* h) {
    return std::atomic_ref<uint32_t>(h->tag);
}

// Where a batch of free blocks ends and how long it is, kept in its first
// block's payload (every payload holds 16 bytes).
struct BatchTail {
    ZPoolAllocator::BlockHeader* last;
    uint32_t count;
};
static_assert(sizeof(BatchTail) <= ZSizeClassAllocator::kMinBlock);

BatchTail LoadTail(const ZPoolAllocator::BlockHeader* first) {
    BatchTail tail;
    memcpy(&tail, reinterpret_cast<const uint8_t*>(first) + ZPoolAllocator::kHeaderSize,
           sizeof tail);
    return tail;
}

void StoreTail(ZPoolAllocator::BlockHeader* first, const BatchTail& tail) {
    memcpy(reinterpret_cast<uint8_t*>(first) + ZPoolAllocator::kHeaderSize, &tail, sizeof tail);
}

// The lists last used by this thread: the fast path's one lookup.
thread_local ZSizeClassCache* tLastCache = nullptr;
// Set once this thread's lists were given back at its end; later requests
// of the thread (other thread-exit code) go straight to the pools.
thread_local bool tCachesGone = false;

} // namespace

// The thread's lists, given back to their pools when the thread ends.
struct ZSizeClassThreadCaches {
    ZSizeClassCache caches[kCachesPerThread];
    ~ZSizeClassThreadCaches() {
        tCachesGone = true;
        tLastCache = nullptr;
        RegistryGuard guard;
        for (ZSizeClassCache& cache : caches)
            if (ZSizeClassAllocator* owner = cache.owner.load(std::memory_order_relaxed))
                owner->Detach(cache);
    }
};

namespace {
thread_local ZSizeClassThreadCaches tCaches;
} // namespace

ZSizeClassAllocator::~ZSizeClassAllocator() {
    ReleasePools();
    RegistryGuard guard;
    for (ZSizeClassCache* c = m_caches; c; c = c->next)
        c->owner.store(nullptr, std::memory_order_relaxed);
    m_caches = nullptr;
}

bool ZSizeClassAllocator::SetParent(ZAllocator* parent) {
    ReleasePools();
    m_parent = parent;
    return parent != nullptr;
}

void ZSizeClassAllocator::ReleasePools() {
    {
        RegistryGuard guard;
        for (ZSizeClassCache* cache = m_caches; cache; cache = cache->next)
            for (ZSizeClassCache::Bin& bin : cache->bins) {
                bin.head = bin.tail = nullptr;
                bin.count.store(0, std::memory_order_relaxed);
            }
    }
    for (int c = 0; c < kClassCount; c++) {
        ClassState& s = m_classes[c];
        LockWord(s.lock);
        m_bounds.base[c].store(0, std::memory_order_release);
        if (s.ready) s.pool.ReleaseArena();
        s.ready = false;
        s.batches = nullptr;
        m_drained[c].value.store(false, std::memory_order_relaxed);
        s.lent.store(0, std::memory_order_relaxed);
        UnlockWord(s.lock);
    }
}

// Under the registry lock.
void ZSizeClassAllocator::Detach(ZSizeClassCache& cache) {
    for (int c = 0; c < kClassCount; c++)
        Flush(cache, c, true);
    for (ZSizeClassCache** link = &m_caches; *link; link = &(*link)->next)
        if (*link == &cache) {
            *link = cache.next;
            break;
        }
    cache.next = nullptr;
    cache.owner.store(nullptr, std::memory_order_relaxed);
}

int32_t ZSizeClassAllocator::UsedCount(int cls) const {
    RegistryGuard guard;
    int32_t used = m_classes[cls].lent.load(std::memory_order_relaxed);
    for (ZSizeClassCache* cache = m_caches; cache; cache = cache->next)
        used -= cache->bins[cls].count.load(std::memory_order_relaxed);
    return used;
}

bool ZSizeClassAllocator::ListIsLong(int c, int32_t count) const {
    if (count >= kCacheLimit) return true;
    return c >= kFirstLargeClass && count >= kCacheLimit / 2 &&
           m_drained[c].value.load(std::memory_order_relaxed);
}

int ZSizeClassAllocator::ClassOf(uint64_t n) {
    if (n <= kMinBlock) return 0;
    return (31 - __builtin_clz(uint32_t(n - 1))) - 3;
}

ZSizeClassCache* ZSizeClassAllocator::CacheOfThisThread() {
    ZSizeClassCache* cache = tLastCache;
    if (cache && cache->owner.load(std::memory_order_relaxed) == this) return cache;
    return AttachCache();
}

ZSizeClassCache* ZSizeClassAllocator::AttachCache() {
    if (tCachesGone) return nullptr;
    ZSizeClassThreadCaches& mine = tCaches;
    ZSizeClassCache* freeSlot = nullptr;
    for (ZSizeClassCache& cache : mine.caches) {
        ZSizeClassAllocator* owner = cache.owner.load(std::memory_order_relaxed);
        if (owner == this) return tLastCache = &cache;
        if (!owner && !freeSlot) freeSlot = &cache;
    }
    if (!freeSlot) return nullptr;
    RegistryGuard guard;
    for (ZSizeClassCache::Bin& bin : freeSlot->bins) {
        bin.head = bin.tail = nullptr;
        bin.count.store(0, std::memory_order_relaxed);
    }
    freeSlot->owner.store(this, std::memory_order_relaxed);
    freeSlot->next = m_caches;
    m_caches = freeSlot;
    return tLastCache = freeSlot;
}

ZPoolAllocator::BlockHeader* ZSizeClassAllocator::Lend(int c, uint32_t count, uint32_t* taken,
                                                       BlockHeader** last) {
    ClassState& s = m_classes[c];
    LockWord(s.lock);
    if (!s.ready) {
        s.pool.Init(m_parent, kBlocksPerClass, kMinBlock << c);
        s.ready = true;
        m_bounds.size[c].store(s.pool.ArenaSize(), std::memory_order_relaxed);
        m_bounds.base[c].store(uintptr_t(s.pool.ArenaBase()), std::memory_order_release);
    }
    BlockHeader* first = nullptr;
    if (count > 1 && s.batches) {
        first = s.batches;
        s.batches = first->newer;
        BatchTail tail = LoadTail(first);
        *taken = tail.count;
        *last = tail.last;
    } else {
        first = s.pool.Lend(count, taken, last);
        if (!first && s.batches) first = SplitBatch(s, taken, last);
        if (*taken < count && !s.batches) m_drained[c].value.store(true, std::memory_order_relaxed);
    }
    s.lent.store(s.lent.load(std::memory_order_relaxed) + int32_t(*taken),
                 std::memory_order_relaxed);
    UnlockWord(s.lock);
    return first;
}

ZPoolAllocator::BlockHeader* ZSizeClassAllocator::SplitBatch(ClassState& s, uint32_t* taken,
                                                             BlockHeader** last) {
    BlockHeader* first = s.batches;
    BatchTail tail = LoadTail(first);
    BlockHeader* rest = first->older;
    if (rest) {
        StoreTail(rest, {tail.last, tail.count - 1});
        rest->newer = first->newer;
        s.batches = rest;
    } else {
        s.batches = first->newer;
    }
    first->older = nullptr;
    *taken = 1;
    *last = first;
    return first;
}

void ZSizeClassAllocator::Reclaim(int c, BlockHeader* first, BlockHeader* last, uint32_t count) {
    ClassState& s = m_classes[c];
    // The blocks are still this thread's: the tail is written before the lock.
    if (count > 1) StoreTail(first, {last, count});
    LockWord(s.lock);
    if (count > 1) {
        first->newer = s.batches;
        s.batches = first;
    } else {
        s.pool.Reclaim(first, last);
    }
    if (m_drained[c].value.load(std::memory_order_relaxed))
        m_drained[c].value.store(false, std::memory_order_relaxed);
    s.lent.store(s.lent.load(std::memory_order_relaxed) - int32_t(count),
                 std::memory_order_relaxed);
    UnlockWord(s.lock);
}

void ZSizeClassAllocator::Refill(ZSizeClassCache& cache, int c) {
    ZSizeClassCache::Bin& bin = cache.bins[c];
    uint32_t taken = 0;
    BlockHeader* last = nullptr;
    BlockHeader* first = Lend(c, kRefillBatch, &taken, &last);
    if (!first) return;
    last->older = bin.head;
    if (!bin.head) bin.tail = last;
    bin.head = first;
    bin.count.store(bin.count.load(std::memory_order_relaxed) + int32_t(taken),
                    std::memory_order_relaxed);
}

void ZSizeClassAllocator::Flush(ZSizeClassCache& cache, int c, bool everything) {
    ZSizeClassCache::Bin& bin = cache.bins[c];
    int32_t count = bin.count.load(std::memory_order_relaxed);
    if (count == 0) return;
    // The most recently freed blocks stay: they are the warm ones.
    int32_t keep = everything ? 0 : count / 2;
    BlockHeader* cut = nullptr; // the last block kept
    BlockHeader* first = bin.head;
    for (int32_t i = 0; i < keep; i++) {
        cut = first;
        first = first->older;
    }
    BlockHeader* last = bin.tail;
    if (cut) {
        cut->older = nullptr;
        bin.tail = cut;
    } else {
        bin.head = bin.tail = nullptr;
    }
    bin.count.store(keep, std::memory_order_relaxed);
    Reclaim(c, first, last, uint32_t(count - keep));
}

void* ZSizeClassAllocator::Alloc(uint64_t size) {
    if (!m_parent || size > kZAllocMaxSize) return nullptr;
    uint64_t n = size < kMinBlock ? kMinBlock : size;
    if (n <= kMaxBlock) {
        int c = ClassOf(n);
        BlockHeader* h = nullptr;
        if (ZSizeClassCache* cache = CacheOfThisThread()) {
            ZSizeClassCache::Bin& bin = cache->bins[c];
            if (!bin.head && !m_drained[c].value.load(std::memory_order_relaxed)) Refill(*cache, c);
            h = bin.head;
            if (h) {
                bin.head = h->older;
                if (!bin.head) bin.tail = nullptr;
                bin.count.store(bin.count.load(std::memory_order_relaxed) - 1,
                                std::memory_order_relaxed);
            }
        } else {
            uint32_t taken = 0;
            BlockHeader* last = nullptr;
            h = Lend(c, 1, &taken, &last);
        }
        if (h) {
            TagOf(h).store(ZPoolAllocator::kTagUsed, std::memory_order_relaxed);
            return reinterpret_cast<uint8_t*>(h) + ZPoolAllocator::kHeaderSize;
        }
    }
    return m_parent->Alloc(n);
}

void* ZSizeClassAllocator::Calloc(int32_t count, uint64_t size) {
    return CallocViaAlloc(count, size);
}

int ZSizeClassAllocator::ClassHolding(const void* p) const {
    auto a = uintptr_t(p);
    for (int c = 0; c < kClassCount; c++) {
        uintptr_t base = m_bounds.base[c].load(std::memory_order_acquire);
        if (base && a >= base && a - base < m_bounds.size[c].load(std::memory_order_relaxed))
            return c;
    }
    return -1;
}

ZPoolAllocator::BlockHeader* ZSizeClassAllocator::BlockAt(int c, const void* p) const {
    uintptr_t base = m_bounds.base[c].load(std::memory_order_acquire);
    auto offset = uint32_t(uintptr_t(p) - base);
    uint32_t stride = (kMinBlock << c) + ZPoolAllocator::kHeaderSize;
    if (offset < ZPoolAllocator::kHeaderSize || (offset - ZPoolAllocator::kHeaderSize) % stride)
        return nullptr;
    return reinterpret_cast<BlockHeader*>(uintptr_t(p) - ZPoolAllocator::kHeaderSize);
}

void ZSizeClassAllocator::Free(void* p) {
    if (!p || !m_parent) return;
    int c = ClassHolding(p);
    if (c < 0) {
        m_parent->Free(p);
        return;
    }
    BlockHeader* h = BlockAt(c, p);
    if (!h) return;
    // Only the first of two frees of a block turns its tag.
    uint32_t expected = ZPoolAllocator::kTagUsed;
    if (!TagOf(h).compare_exchange_strong(expected, ZPoolAllocator::kTagFree,
                                          std::memory_order_relaxed))
        return;
    if (ZSizeClassCache* cache = CacheOfThisThread()) {
        ZSizeClassCache::Bin& bin = cache->bins[c];
        h->older = bin.head;
        if (!bin.head) bin.tail = h;
        bin.head = h;
        int32_t count = bin.count.load(std::memory_order_relaxed) + 1;
        bin.count.store(count, std::memory_order_relaxed);
        if (ListIsLong(c, count)) Flush(*cache, c, false);
    } else {
        h->older = nullptr;
        Reclaim(c, h, h, 1);
    }
}

void* ZSizeClassAllocator::Realloc(void* p, uint64_t size) {
    if (!p) return Alloc(size);
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    if (!m_parent || size > kZAllocMaxSize) return nullptr;
    int c = ClassHolding(p);
    if (c < 0) return m_parent->Realloc(p, size);

    BlockHeader* h = BlockAt(c, p);
    if (!h || TagOf(h).load(std::memory_order_relaxed) != ZPoolAllocator::kTagUsed) return nullptr;
    uint32_t payload = kMinBlock << c;
    if (payload >= size) return p;
    void* q = Alloc(size);
    if (!q) return nullptr;
    memcpy(q, p, payload);
    Free(p);
    return q;
}
