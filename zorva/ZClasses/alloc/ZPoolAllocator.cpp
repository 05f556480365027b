/*
 * Carves one arena from the parent into equal slots and keeps the blocks on two lists: a free list
 * linked through `older` alone, and a doubly linked used list. Init fills the free list, TakeBlock
 * moves its head to the used list, and Free moves a block back once HeaderOf has checked the
 * pointer against the arena bounds, the slot spacing and the tag. Alloc, Free and Realloc hand the
 * parent what the pool cannot serve.
 */
#include "ZPoolAllocator.h"

#include <cstring>

ZPoolAllocator::~ZPoolAllocator() {
    ReleaseArena();
}

void ZPoolAllocator::ReleaseArena() {
    if (m_arena && m_parent) m_parent->FreeAligned(m_arena);
    m_arena = nullptr;
    m_usedList = m_freeList = nullptr;
    m_usedCount = 0;
    m_payloadSize = m_arenaSize = m_blockCount = 0;
}

bool ZPoolAllocator::Init(ZAllocator* parent, uint32_t count, uint32_t blockSize) {
    // Must run before m_parent changes, so that the old arena goes back to the parent it came
    // from.
    ReleaseArena();
    m_parent = parent;
    if (!parent || count == 0 || blockSize == 0 || blockSize > 0xfffffff0u) return false;
    // A blockSize of 20 becomes (20 + 15) & ~15 = 32, which makes each slot 64 bytes with its
    // header.
    uint64_t rounded = (uint64_t(blockSize) + 15) & ~uint64_t(15);
    if (rounded >= 0xffffffe0u) return false;
    uint64_t total = uint64_t(count) * (rounded + kHeaderSize);
    if (total > UINT32_MAX) return false;
    auto* arena = static_cast<uint8_t*>(parent->AllocAligned(total, 16));
    if (!arena) return false;

    m_arena = arena;
    m_payloadSize = uint32_t(rounded);
    m_arenaSize = uint32_t(total);
    m_blockCount = count;
    // Pushed in address order, so the last block is handed out first.
    for (uint32_t i = 0; i < count; i++) {
        auto* h = reinterpret_cast<BlockHeader*>(arena + uint64_t(i) * (rounded + kHeaderSize));
        memset(h, 0, sizeof *h);
        h->tag = kTagFree;
        h->older = m_freeList;
        m_freeList = h;
    }
    return true;
}

bool ZPoolAllocator::ContainsAddress(const void* p) const {
    auto a = uintptr_t(p), base = uintptr_t(m_arena);
    return m_arena && a >= base && a - base < m_arenaSize;
}

ZPoolAllocator::BlockHeader* ZPoolAllocator::HeaderOf(const void* p) const {
    if (!ContainsAddress(p)) return nullptr;
    // The arena size fits in 32 bits, so a 32-bit division is enough.
    auto offset = uint32_t(uintptr_t(p) - uintptr_t(m_arena));
    // With 32-byte payloads the slots are 64 bytes apart, so offsets 32, 96 and 160 pass, while
    // 100 leaves 68 % 64 = 4 and fails. The first test keeps the subtraction from wrapping.
    if (offset < kHeaderSize || (offset - kHeaderSize) % (m_payloadSize + kHeaderSize) != 0)
        return nullptr;
    auto* h = reinterpret_cast<BlockHeader*>(m_arena + offset - kHeaderSize);
    return h->tag == kTagUsed ? h : nullptr;
}

bool ZPoolAllocator::OwnsBlock(const void* p) const {
    return HeaderOf(p) != nullptr;
}

void* ZPoolAllocator::TakeBlock(uint64_t size) {
    if (size > m_payloadSize || !m_arena || !m_freeList) return nullptr;
    BlockHeader* h = m_freeList;
    m_freeList = h->older;
    h->newer = nullptr;
    h->older = m_usedList;
    if (m_usedList) m_usedList->newer = h;
    m_usedList = h;
    h->tag = kTagUsed;
    m_usedCount++;
    return reinterpret_cast<uint8_t*>(h) + kHeaderSize;
}

ZPoolAllocator::BlockHeader* ZPoolAllocator::Lend(uint32_t count, uint32_t* taken,
                                                  BlockHeader** last) {
    BlockHeader* first = m_arena ? m_freeList : nullptr;
    BlockHeader* end = nullptr;
    uint32_t n = 0;
    // `end` trails one block behind `h`, so the list is cut after the last block taken.
    for (BlockHeader* h = first; h && n < count; h = h->older, n++)
        end = h;
    if (end) {
        m_freeList = end->older;
        end->older = nullptr;
    }
    *taken = n;
    *last = end;
    return n ? first : nullptr;
}

void ZPoolAllocator::Reclaim(BlockHeader* first, BlockHeader* last) {
    if (!first) return;
    // Overwrites this link, so `last` must be the chain's true end or the blocks after it are
    // lost.
    last->older = m_freeList;
    m_freeList = first;
}

void* ZPoolAllocator::Alloc(uint64_t size) {
    if (size > kZAllocMaxSize) return nullptr;
    if (void* p = TakeBlock(size)) return p;
    return m_parent ? m_parent->Alloc(size) : nullptr;
}

void* ZPoolAllocator::Calloc(int32_t count, uint64_t size) {
    return CallocViaAlloc(count, size);
}

void ZPoolAllocator::Free(void* p) {
    if (!p) return;
    if (!ContainsAddress(p)) {
        if (m_parent) m_parent->Free(p);
        return;
    }
    BlockHeader* h = HeaderOf(p);
    // The first free set kTagFree, so HeaderOf gives null for a second one.
    if (!h) return;
    // A block without a `newer` neighbour is the head of the used list.
    if (h->newer)
        h->newer->older = h->older;
    else
        m_usedList = h->older;
    if (h->older) h->older->newer = h->newer;
    h->newer = nullptr;
    h->older = m_freeList;
    m_freeList = h;
    h->tag = kTagFree;
    if (m_usedCount > 0) m_usedCount--;
}

void* ZPoolAllocator::Realloc(void* p, uint64_t size) {
    if (!p) return Alloc(size);
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    if (size > kZAllocMaxSize) return nullptr;
    if (!ContainsAddress(p)) return m_parent ? m_parent->Realloc(p, size) : nullptr;
    if (!HeaderOf(p)) return nullptr;
    if (m_payloadSize >= size) return p;
    // Here size exceeds the payload, so TakeBlock refuses and the parent serves it: growing from
    // 32 to 100 bytes copies 32.
    void* q = Alloc(size);
    if (!q) return nullptr;
    memcpy(q, p, m_payloadSize < size ? m_payloadSize : size);
    Free(p);
    return q;
}
