// Eight pools of 16..2048-byte blocks in front of a parent allocator. Each
// class has its own lock and sets its pool up on first use; a class that is
// full, or a request above 2048 bytes, goes to the parent. Thread-safe. A
// class lock spins briefly, then sleeps in the kernel, so a holder that lost
// its CPU does not make the waiters burn theirs.
#pragma once

#include "ZAllocator.h"
#include "ZPoolAllocator.h"

#include <atomic>

class ZSizeClassAllocator final : public ZAllocator {
public:
    static constexpr int kClassCount = 8;
    static constexpr uint32_t kMinBlock = 16;
    static constexpr uint32_t kMaxBlock = 2048;
    static constexpr uint32_t kBlocksPerClass = 1024;

    ZSizeClassAllocator() = default;
    ~ZSizeClassAllocator() override;

    // Releases the pools and takes the new parent; false for null.
    bool SetParent(ZAllocator* parent);
    void ReleasePools();

    void* Alloc(uint64_t size) override;
    void* Realloc(void* p, uint64_t size) override;
    void* Calloc(int32_t count, uint64_t size) override;
    void Free(void* p) override;

    // The smallest class whose blocks hold n bytes (n <= kMaxBlock).
    static int ClassOf(uint64_t n);
    // Blocks of a class handed out now; for inspection only.
    int32_t UsedCount(int cls) const { return m_classes[cls].used.load(std::memory_order_relaxed); }
    // The class whose ready pool holds p, or -1.
    int ClassHolding(const void* p) const;

private:
    void Lock(int cls);
    void Unlock(int cls);
    // Under the class lock, so a plain load and store suffice; readers
    // outside the lock still see whole values.
    void Count(int cls, int32_t delta) {
        std::atomic<int32_t>& used = m_classes[cls].used;
        used.store(used.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }

    // What the class lock guards, one cache line per class so that threads
    // on different classes do not contend for the line.
    struct alignas(64) ClassState {
        // 0 free, 1 held, 2 held with sleepers (the unlock must wake one).
        std::atomic<uint32_t> lock{0};
        std::atomic<int32_t> used{0};
        // Set once the pool set-up ran (successful or not).
        bool ready = false;
        ZPoolAllocator pool;
    };
    // Where each ready class's arena lies, for Free to find the class
    // without touching the lines other threads write. The base is stored
    // after the size with release, and is 0 while the class has no arena.
    struct alignas(64) ArenaBounds {
        std::atomic<uintptr_t> base[kClassCount] = {};
        std::atomic<uint32_t> size[kClassCount] = {};
    };

    ZAllocator* m_parent = nullptr;
    ArenaBounds m_bounds;
    ClassState m_classes[kClassCount];
};
