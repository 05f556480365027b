/*
 * Carves one parent allocation into equal blocks, each a header followed by its payload, and turns
 * to the parent when a request is too large or no block is free. The headers link each block into
 * one of two lists: a free list used as a stack, or a doubly linked used list that allows removal
 * from the middle. The tag records which list holds the block, and Free and Realloc use the
 * address to tell pool blocks from the parent's.
 */
#include "ZPoolAllocator.h"

#include <cstring>

ZPoolAllocator::~ZPoolAllocator() {
    ReleaseArena();
}

void ZPoolAllocator::ReleaseArena() {
    if (arena_ && parent_) parent_->FreeAligned(arena_);
    arena_ = nullptr;
    usedList_ = freeList_ = nullptr;
    usedCount_ = 0;
    payloadSize_ = arenaSize_ = blockCount_ = 0;
}

bool ZPoolAllocator::Init(ZAllocator* parent, uint32_t count, uint32_t blockSize) {
    // Comes before parent_ changes, because the old arena must go back to the allocator that
    // supplied it. Blocks handed out from it become invalid.
    ReleaseArena();
    parent_ = parent;
    if (!parent || count == 0 || blockSize == 0 || blockSize > 0xfffffff0u) return false;
    // Rounds up to a multiple of 16, so 20 becomes 32. The 64-bit arithmetic keeps the sum and the
    // total below from wrapping before they are checked.
    uint64_t rounded = (uint64_t(blockSize) + 15) & ~uint64_t(15);
    if (rounded >= 0xffffffe0u) return false;
    uint64_t total = uint64_t(count) * (rounded + kHeaderSize);
    if (total > UINT32_MAX) return false;
    auto* arena = static_cast<uint8_t*>(parent->AllocAligned(total, 16));
    if (!arena) return false;

    arena_ = arena;
    payloadSize_ = uint32_t(rounded);
    arenaSize_ = uint32_t(total);
    blockCount_ = count;
    // Pushed in address order, so the last block is handed out first.
    for (uint32_t i = 0; i < count; i++) {
        auto* h = reinterpret_cast<BlockHeader*>(arena + uint64_t(i) * (rounded + kHeaderSize));
        memset(h, 0, sizeof *h);
        h->tag = kTagFree;
        h->older = freeList_;
        freeList_ = h;
    }
    return true;
}

bool ZPoolAllocator::ContainsAddress(const void* p) const {
    auto a = uintptr_t(p), base = uintptr_t(arena_);
    // Comparing the distance from the base avoids computing an end address that could wrap.
    return arena_ && a >= base && a - base < arenaSize_;
}

ZPoolAllocator::BlockHeader* ZPoolAllocator::HeaderOf(const void* p) const {
    if (!ContainsAddress(p)) return nullptr;
    uintptr_t offset = uintptr_t(p) - uintptr_t(arena_);
    // Only the exact start of a payload passes; a pointer into a header or the middle of a block
    // yields null.
    if (offset < kHeaderSize || (offset - kHeaderSize) % (payloadSize_ + kHeaderSize) != 0)
        return nullptr;
    auto* h = reinterpret_cast<BlockHeader*>(arena_ + offset - kHeaderSize);
    return h->tag == kTagUsed ? h : nullptr;
}

bool ZPoolAllocator::OwnsBlock(const void* p) const {
    return HeaderOf(p) != nullptr;
}

void* ZPoolAllocator::TakeBlock(uint64_t size) {
    if (size > payloadSize_ || !arena_ || !freeList_) return nullptr;
    BlockHeader* h = freeList_;
    freeList_ = h->older;
    h->newer = nullptr;
    h->older = usedList_;
    if (usedList_) usedList_->newer = h;
    usedList_ = h;
    h->tag = kTagUsed;
    usedCount_++;
    return reinterpret_cast<uint8_t*>(h) + kHeaderSize;
}

void* ZPoolAllocator::Alloc(uint64_t size) {
    if (size > kZAllocMaxSize) return nullptr;
    if (void* p = TakeBlock(size)) return p;
    return parent_ ? parent_->Alloc(size) : nullptr;
}

void* ZPoolAllocator::Calloc(int32_t count, uint64_t size) {
    return CallocViaAlloc(count, size);
}

void ZPoolAllocator::Free(void* p) {
    if (!p) return;
    if (!ContainsAddress(p)) {
        if (parent_) parent_->Free(p);
        return;
    }
    BlockHeader* h = HeaderOf(p);
    // An arena address that is not the start of a used block, such as one already freed, is
    // ignored and not passed to the parent.
    if (!h) return;
    if (h->newer)
        h->newer->older = h->older;
    else
        usedList_ = h->older;
    if (h->older) h->older->newer = h->newer;
    h->newer = nullptr;
    h->older = freeList_;
    freeList_ = h;
    h->tag = kTagFree;
    if (usedCount_ > 0) usedCount_--;
}

void* ZPoolAllocator::Realloc(void* p, uint64_t size) {
    if (!p) return Alloc(size);
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    if (size > kZAllocMaxSize) return nullptr;
    if (!ContainsAddress(p)) return parent_ ? parent_->Realloc(p, size) : nullptr;
    if (!HeaderOf(p)) return nullptr;
    if (payloadSize_ >= size) return p;
    // The size exceeds the payload here, so the new block comes from the parent. If that fails,
    // the old block stays valid.
    void* q = Alloc(size);
    if (!q) return nullptr;
    memcpy(q, p, payloadSize_ < size ? payloadSize_ : size);
    Free(p);
    return q;
}
