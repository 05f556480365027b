// Eight pools of 16..2048-byte blocks in front of a parent allocator. Each
// class has its own spin lock and sets its pool up on first use; a class that
// is full, or a request above 2048 bytes, goes to the parent. Thread-safe.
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
    int32_t UsedCount(int cls) const { return m_used[cls].load(std::memory_order_relaxed); }
    // The class whose ready pool holds p, or -1.
    int ClassHolding(const void* p) const;

private:
    void Lock(int cls);
    void Unlock(int cls) { m_locks[cls].store(0, std::memory_order_release); }
    // Under the class lock, so a plain load and store suffice; readers
    // outside the lock still see whole values.
    void Count(int cls, int32_t delta) {
        m_used[cls].store(m_used[cls].load(std::memory_order_relaxed) + delta,
                          std::memory_order_relaxed);
    }

    ZAllocator* m_parent = nullptr;
    ZPoolAllocator m_pools[kClassCount];
    std::atomic<uint32_t> m_locks[kClassCount] = {};
    // Set once a class's pool set-up ran (successful or not); released after
    // the pool's fields are written, so a reader that sees it may test the arena.
    std::atomic<uint32_t> m_ready[kClassCount] = {};
    std::atomic<int32_t> m_used[kClassCount] = {};
};
