// Fixed-size blocks carved from one arena taken from a parent allocator.
// Requests the pool cannot serve (too big, pool empty, foreign pointers) go
// to the parent. No lock of its own: one thread at a time, or an outside lock.
#pragma once

#include "ZAllocator.h"

class ZPoolAllocator final : public ZAllocator {
public:
    // Every block is this header followed by its payload, so payloads are
    // 16-byte aligned and start 32 bytes into their slot.
    struct BlockHeader {
        BlockHeader* newer;
        BlockHeader* older;
        uint32_t tag;
        uint8_t reserved[12];
    };
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kTagUsed = 0x55534544; // "USED"
    static constexpr uint32_t kTagFree = 0x46524545; // "FREE"

    ZPoolAllocator() = default;
    ~ZPoolAllocator() override;

    // Gives any old arena back, then carves count blocks of blockSize
    // (rounded up to 16) from the parent. False, with the pool empty, when the
    // parent is null, a size is 0 or too big, or the arena cannot be had.
    bool Init(ZAllocator* parent, uint32_t count, uint32_t blockSize);
    void ReleaseArena();

    // A pool block when one fits and is free; otherwise the parent's Alloc.
    void* Alloc(uint64_t size) override;
    // The pool step alone: null instead of asking the parent.
    void* TakeBlock(uint64_t size);
    void* Realloc(void* p, uint64_t size) override;
    void* Calloc(int32_t count, uint64_t size) override;
    // Double frees and interior pointers of the arena are ignored.
    void Free(void* p) override;

    // For an owner that keeps its own lists of free blocks (the size classes'
    // per-thread caches): detaches up to count blocks from the free list,
    // still tagged FREE and chained through `older`, and returns the first
    // (null when none is free); *last gets the chain's end. Lent blocks are
    // on neither list until Reclaim puts a chain back.
    BlockHeader* Lend(uint32_t count, uint32_t* taken, BlockHeader** last);
    void Reclaim(BlockHeader* first, BlockHeader* last);

    bool ContainsAddress(const void* p) const;
    // Inside the arena, on a payload start, and handed out.
    bool OwnsBlock(const void* p) const;

    uint32_t BlockSize() const { return m_payloadSize; }
    // The arena's first byte and length; null and 0 without an arena.
    const uint8_t* ArenaBase() const { return m_arena; }
    uint32_t ArenaSize() const { return m_arenaSize; }
    uint32_t BlockCount() const { return m_blockCount; }
    int32_t UsedCount() const { return m_usedCount; }

private:
    BlockHeader* HeaderOf(const void* p) const;

    BlockHeader* m_usedList = nullptr; // most recently handed out
    BlockHeader* m_freeList = nullptr; // handed out next
    ZAllocator* m_parent = nullptr;
    int32_t m_usedCount = 0;
    uint8_t* m_arena = nullptr;
    uint32_t m_payloadSize = 0;
    uint32_t m_arenaSize = 0;
    uint32_t m_blockCount = 0;
};
static_assert(sizeof(ZPoolAllocator::BlockHeader) == ZPoolAllocator::kHeaderSize);
