#include "ZSizeClassAllocator.h"

#include "ZSysThread.h"

#include <cstring>

namespace {

// About a microsecond of pauses: longer than the few loads and stores a
// holder does, shorter than a sleep and wake in the kernel.
constexpr int kSpinRounds = 64;

} // namespace

ZSizeClassAllocator::~ZSizeClassAllocator() {
    ReleasePools();
}

void ZSizeClassAllocator::Lock(int cls) {
    std::atomic<uint32_t>& word = m_classes[cls].lock;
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

void ZSizeClassAllocator::Unlock(int cls) {
    std::atomic<uint32_t>& word = m_classes[cls].lock;
    if (word.exchange(0, std::memory_order_release) == 2) ZSysFutexWake(&word, 1);
}

bool ZSizeClassAllocator::SetParent(ZAllocator* parent) {
    ReleasePools();
    m_parent = parent;
    return parent != nullptr;
}

void ZSizeClassAllocator::ReleasePools() {
    for (int c = 0; c < kClassCount; c++) {
        Lock(c);
        ClassState& s = m_classes[c];
        m_bounds.base[c].store(0, std::memory_order_release);
        if (s.ready) s.pool.ReleaseArena();
        s.ready = false;
        s.used.store(0, std::memory_order_relaxed);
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
        ClassState& s = m_classes[c];
        Lock(c);
        if (!s.ready) {
            s.pool.Init(m_parent, kBlocksPerClass, kMinBlock << c);
            s.ready = true;
            m_bounds.size[c].store(s.pool.ArenaSize(), std::memory_order_relaxed);
            m_bounds.base[c].store(uintptr_t(s.pool.ArenaBase()), std::memory_order_release);
        }
        void* p = s.pool.TakeBlock(n);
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
    auto a = uintptr_t(p);
    for (int c = 0; c < kClassCount; c++) {
        uintptr_t base = m_bounds.base[c].load(std::memory_order_acquire);
        if (base && a >= base && a - base < m_bounds.size[c].load(std::memory_order_relaxed))
            return c;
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
    ClassState& s = m_classes[c];
    Lock(c);
    if (s.pool.OwnsBlock(p)) {
        s.pool.Free(p);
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

    ClassState& s = m_classes[c];
    Lock(c);
    bool owned = s.pool.OwnsBlock(p);
    uint32_t payload = s.pool.BlockSize();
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
