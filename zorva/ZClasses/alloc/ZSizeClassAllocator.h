// Eight pools of 16..2048-byte blocks in front of a parent allocator. Each
// class sets its pool up on first use; a class that is full, or a request
// above 2048 bytes, goes to the parent. Thread-safe.
//
// Each thread keeps its own short lists of free blocks per class, so most
// requests touch no shared line: a list that runs dry takes a batch from the
// class under the class lock, one that grows long gives half back, and a
// thread's lists go back to the pools when it ends. Batches given back are
// kept whole and handed out whole, so the lock is held for a few stores,
// never for a walk over blocks other threads last wrote. Any thread may free a
// block another thread allocated. A class lock spins briefly, then sleeps in
// the kernel, so a holder that lost its CPU does not make the waiters burn
// theirs.
#pragma once

#include "ZAllocator.h"
#include "ZPoolAllocator.h"

#include <atomic>

struct ZSizeClassCache;

class ZSizeClassAllocator final : public ZAllocator {
public:
    static constexpr int kClassCount = 8;
    static constexpr uint32_t kMinBlock = 16;
    static constexpr uint32_t kMaxBlock = 2048;
    static constexpr uint32_t kBlocksPerClass = 1024;
    // A thread's free list of one class never grows past this; blocks move
    // between it and the pool in batches.
    static constexpr int32_t kCacheLimit = 256;
    // While a class from this one up has no free block left, a list gives
    // half back from half the limit on, so that blocks idle in one thread's
    // list serve the threads that would otherwise go to the parent: bursts
    // of large blocks make the parent hand memory back to the system and
    // fault it in again. Small blocks cost the parent little, and passing
    // them between threads more often makes threads share cache lines.
    static constexpr int kFirstLargeClass = 6;
    static constexpr uint32_t kRefillBatch = 64;

    ZSizeClassAllocator() = default;
    ~ZSizeClassAllocator() override;

    // Releases the pools and takes the new parent; false for null.
    bool SetParent(ZAllocator* parent);
    // Gives every arena back; blocks still cached by threads are dropped.
    void ReleasePools();

    void* Alloc(uint64_t size) override;
    void* Realloc(void* p, uint64_t size) override;
    void* Calloc(int32_t count, uint64_t size) override;
    void Free(void* p) override;

    // The smallest class whose blocks hold n bytes (n <= kMaxBlock).
    static int ClassOf(uint64_t n);
    // Blocks of a class handed out now (lent by the pool and not sitting in
    // a thread's list); for inspection only.
    int32_t UsedCount(int cls) const;
    // The class whose ready pool holds p, or -1.
    int ClassHolding(const void* p) const;

private:
    friend struct ZSizeClassThreadCaches;
    using BlockHeader = ZPoolAllocator::BlockHeader;

    // The thread-exit step, under the cache registry lock: gives a thread's
    // lists back to the pools and unlinks them.
    void Detach(ZSizeClassCache& cache);
    ZSizeClassCache* CacheOfThisThread();
    ZSizeClassCache* AttachCache();
    // Takes a batch into the thread's (empty) list of class c.
    void Refill(ZSizeClassCache& cache, int c);
    // Whether a thread's list of class c, count blocks long, gives half back.
    bool ListIsLong(int c, int32_t count) const;
    // Gives back the older half (all when everything) of a thread's list.
    void Flush(ZSizeClassCache& cache, int c, bool everything);
    // A chain of free blocks linked through `older`, under the class lock
    // (taken inside; pool set up on first use): for a batch, the newest batch
    // given back, whatever its length, else up to count blocks of the pool;
    // for one block, one block.
    BlockHeader* Lend(int c, uint32_t count, uint32_t* taken, BlockHeader** last);
    // Gives a chain back: one block to the pool, more as a batch.
    void Reclaim(int c, BlockHeader* first, BlockHeader* last, uint32_t count);
    // The header of a handed-out block of class c that starts at p, or null
    // (an interior pointer).
    BlockHeader* BlockAt(int c, const void* p) const;

    // What the class lock guards, one cache line per class so that threads
    // on different classes do not contend for the line.
    struct alignas(64) ClassState {
        // 0 free, 1 held, 2 held with sleepers (the unlock must wake one).
        std::atomic<uint32_t> lock{0};
        // Blocks lent by the pool, handed out or in a thread's list; written
        // under the lock, read outside it.
        std::atomic<int32_t> lent{0};
        // Set once the pool set-up ran (successful or not).
        bool ready = false;
        // Batches given back by threads' lists, newest first, linked through
        // their first blocks' `newer`; a first block's payload holds its
        // batch's last block and length.
        BlockHeader* batches = nullptr;
        ZPoolAllocator pool;
    };
    // Set under the class lock when the class has no free block left, so
    // that threads serving it from the parent skip the lock; read by every
    // free, hence on a line of its own, away from the lock's.
    struct alignas(64) DrainedFlag {
        std::atomic<bool> value{false};
    };
    // Where each ready class's arena lies, for Free to find the class
    // without touching the lines other threads write. The base is stored
    // after the size with release, and is 0 while the class has no arena.
    struct alignas(64) ArenaBounds {
        std::atomic<uintptr_t> base[kClassCount] = {};
        std::atomic<uint32_t> size[kClassCount] = {};
    };

    ZAllocator* m_parent = nullptr;
    // The threads' lists that serve this allocator, chained through
    // ZSizeClassCache::next; guarded by the process-wide cache registry lock.
    ZSizeClassCache* m_caches = nullptr;
    ArenaBounds m_bounds;
    ClassState m_classes[kClassCount];
    DrainedFlag m_drained[kClassCount];

    // Under the class lock: the newest batch's first block alone.
    static BlockHeader* SplitBatch(ClassState& s, uint32_t* taken, BlockHeader** last);
};
