#include "ZSizeClassAllocator.h"

#include <cstring>

ZSizeClassAllocator::~ZSizeClassAllocator() {
    ReleasePools();
}

void ZSizeClassAllocator::Lock(int cls) {
    for (;;) {
        uint32_t expected = 0;
        if (m_locks[cls].compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                               std::memory_order_relaxed))
            return;
        while (m_locks[cls].load(std::memory_order_relaxed) != 0)
            __builtin_ia32_pause();
    }
}

bool ZSizeClassAllocator::SetParent(ZAllocator* parent) {
    ReleasePools();
    m_parent = parent;
    return parent != nullptr;
}

void ZSizeClassAllocator::ReleasePools() {
    for (int c = 0; c < kClassCount; c++) {
        Lock(c);
        if (m_ready[c].load(std::memory_order_relaxed)) m_pools[c].ReleaseArena();
        m_ready[c].store(0, std::memory_order_release);
        m_used[c].store(0, std::memory_order_relaxed);
        Unlock(c);
    }
}

int ZSizeClassAllocator::ClassOf(uint64_t n) {
    if (n <= kMinBlock) return 0;
    return (31 - __builtin_clz(uint32_t(n - 1))) - 3;
}

void* ZSizeClassAllocator::Alloc(uint64_t size) {
    if (!m_parent || size > kZAllocMaxSize) return nullptr;
    uint64_t n = size < kMinBlock ? kMinBlock : size;
    if (n <= kMaxBlock) {
        int c = ClassOf(n);
        Lock(c);
        if (!m_ready[c].load(std::memory_order_relaxed)) {
            m_pools[c].Init(m_parent, kBlocksPerClass, kMinBlock << c);
            m_ready[c].store(1, std::memory_order_release);
        }
        void* p = m_pools[c].TakeBlock(n);
        if (p) Count(c, +1);
        Unlock(c);
        if (p) return p;
    }
    return m_parent->Alloc(n);
}

void* ZSizeClassAllocator::Calloc(int32_t count, uint64_t size) {
    return CallocViaAlloc(count, size);
}

int ZSizeClassAllocator::ClassHolding(const void* p) const {
    for (int c = 0; c < kClassCount; c++) {
        if (m_ready[c].load(std::memory_order_acquire) && m_pools[c].ContainsAddress(p)) return c;
    }
    return -1;
}

void ZSizeClassAllocator::Free(void* p) {
    if (!p || !m_parent) return;
    int c = ClassHolding(p);
    if (c < 0) {
        m_parent->Free(p);
        return;
    }
    Lock(c);
    if (m_pools[c].OwnsBlock(p)) {
        m_pools[c].Free(p);
        Count(c, -1);
    }
    Unlock(c);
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

    Lock(c);
    bool owned = m_pools[c].OwnsBlock(p);
    uint32_t payload = m_pools[c].BlockSize();
    Unlock(c);
    if (!owned) return nullptr;
    if (payload >= size) return p;
    // Allocated outside the lock: a larger class or the parent may serve it.
    void* q = Alloc(size);
    if (!q) return nullptr;
    memcpy(q, p, payload);
    Free(p);
    return q;
}
