/*
 * Exercises a pool that carves equal blocks out of one arena taken from a parent allocator. Each
 * test starts from a pool that has not been initialised and a parent that counts its calls, gives
 * Init a shape, then takes, frees and reallocates blocks. The parent's counters show whether a
 * request was served from the arena or passed on; the arena itself counts as one parent
 * allocation.
 */
#include "ZPoolAllocator.h"
#include "ZCountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ZPoolAllocatorTest : ::testing::Test {
    ZCountingAllocator parent;
    ZPoolAllocator pool;
};

TEST_F(ZPoolAllocatorTest, InitRefusesBadShapesAndStaysEmpty) {
    // In the last row 0x1000000 × (256 + 32) is 4,831,838,208, above the 4,294,967,295 that 32
    // bits can hold.
    struct Case {
        ZAllocator* parent;
        uint32_t count, blockSize;
    } cases[] = {
        {nullptr, 4, 16},          {&parent, 0, 16},          {&parent, 4, 0},
        {&parent, 4, 0xfffffff1u}, {&parent, 2, 0x80000000u}, // count × (size + 32) > 32 bits
        {&parent, 0x1000000, 256},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(pool.Init(c.parent, c.count, c.blockSize)) << c.count << " " << c.blockSize;
        EXPECT_EQ(pool.BlockCount(), 0u);
        EXPECT_EQ(pool.TakeBlock(1), nullptr);
    }
    // The shape is now a good one, so the refusal comes from the parent having no arena to give.
    parent.failAll = true;
    EXPECT_FALSE(pool.Init(&parent, 4, 16));
    EXPECT_EQ(pool.BlockSize(), 0u);
}

TEST_F(ZPoolAllocatorTest, BlocksAreAlignedAndReusedLastFreedFirst) {
    ASSERT_TRUE(pool.Init(&parent, 4, 20));
    // 20 is rounded up to the next multiple of 16, which keeps every payload aligned.
    EXPECT_EQ(pool.BlockSize(), 32u);
    void* blocks[4];
    for (auto& b : blocks) {
        b = pool.Alloc(20);
        ASSERT_TRUE(pool.OwnsBlock(b));
        EXPECT_EQ(uintptr_t(b) % 16, 0u);
    }
    // The free list starts at the arena's last block.
    EXPECT_GT(uintptr_t(blocks[0]), uintptr_t(blocks[3]));
    EXPECT_EQ(pool.UsedCount(), 4);
    pool.Free(blocks[1]);
    pool.Free(blocks[2]);
    EXPECT_EQ(pool.Alloc(8), blocks[2]);
    EXPECT_EQ(pool.Alloc(8), blocks[1]);
    EXPECT_EQ(parent.allocs, 1); // only the arena
}

TEST_F(ZPoolAllocatorTest, MissesAndForeignPointersGoToTheParent) {
    ASSERT_TRUE(pool.Init(&parent, 1, 16));
    void* inPool = pool.Alloc(16);
    // 17 bytes exceed the block size, while the next request would fit but finds the only block
    // taken; both go to the parent.
    void* big = pool.Alloc(17);
    void* overflow = pool.Alloc(1);
    EXPECT_TRUE(pool.OwnsBlock(inPool));
    EXPECT_FALSE(pool.ContainsAddress(big));
    EXPECT_FALSE(pool.ContainsAddress(overflow));
    // TakeBlock gives null on a miss instead of turning to the parent, so the count below stays at
    // arena + big + overflow = 3.
    EXPECT_EQ(pool.TakeBlock(1), nullptr);
    EXPECT_EQ(parent.allocs, 3);
    pool.Free(big);
    pool.Free(overflow);
    EXPECT_EQ(parent.frees, 2);
    pool.Free(inPool);
    EXPECT_EQ(pool.Alloc(kZAllocMaxSize + 1), nullptr);
}

TEST_F(ZPoolAllocatorTest, DoubleFreeAndInteriorPointersAreIgnored) {
    ASSERT_TRUE(pool.Init(&parent, 3, 16));
    auto* a = static_cast<uint8_t*>(pool.Alloc(16));
    auto* b = static_cast<uint8_t*>(pool.Alloc(16));
    pool.Free(a);
    pool.Free(a);
    pool.Free(b + 1);
    pool.Free(b - ZPoolAllocator::kHeaderSize); // a header, not a payload
    // Two blocks taken and one freed leave 1; the three bad frees must not lower it further.
    EXPECT_EQ(pool.UsedCount(), 1);
    EXPECT_TRUE(pool.OwnsBlock(b));
    // The free list holds each block once: three takes, then a miss.
    EXPECT_EQ(pool.TakeBlock(16), a);
    EXPECT_NE(pool.TakeBlock(16), nullptr);
    EXPECT_EQ(pool.TakeBlock(16), nullptr);
    // Bad pointers inside the arena must not be forwarded either, since the parent would pass them
    // to free().
    EXPECT_EQ(parent.frees, 0);
}

TEST_F(ZPoolAllocatorTest, ReallocInPlaceMovesOutAndRefusesBadPointers) {
    ASSERT_TRUE(pool.Init(&parent, 2, 32));
    auto* p = static_cast<char*>(pool.Alloc(10));
    memcpy(p, "abcdefghij", 10);
    EXPECT_EQ(pool.Realloc(p, 32), p);
    EXPECT_EQ(pool.Realloc(p + 16, 8), nullptr);
    // 100 bytes do not fit a 32-byte block, so the contents move to a parent block and the pool's
    // block becomes free.
    auto* q = static_cast<char*>(pool.Realloc(p, 100));
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(pool.ContainsAddress(q));
    EXPECT_EQ(memcmp(q, "abcdefghij", 10), 0);
    EXPECT_FALSE(pool.OwnsBlock(p));
    // Size 0 frees the parent block and returns null, which leaves just the arena live.
    EXPECT_EQ(pool.Realloc(q, 0), nullptr);
    EXPECT_EQ(parent.Live(), 1); // the arena
}

TEST_F(ZPoolAllocatorTest, ReleaseArenaGivesItBack) {
    ASSERT_TRUE(pool.Init(&parent, 8, 64));
    pool.Alloc(1);
    // One block is still out here; releasing the arena takes it along and resets the used count.
    pool.ReleaseArena();
    EXPECT_EQ(parent.Live(), 0);
    EXPECT_EQ(pool.UsedCount(), 0);
    // Re-initialising also gives the previous arena back.
    ASSERT_TRUE(pool.Init(&parent, 8, 64));
    ASSERT_TRUE(pool.Init(&parent, 8, 128));
    EXPECT_EQ(parent.Live(), 1);
}

} // namespace
