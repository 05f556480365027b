/*
 * Exercises an allocator that sorts requests by size into classes, each with its own arena of
 * equal blocks, and sends the rest to a parent. The tests run on one thread and judge where a
 * block came from by ClassHolding, which gives -1 for a parent block, by UsedCount and by the
 * parent's counters. An arena is taken from the parent when its class is first used, so parent
 * counts include arenas as well as blocks passed on.
 */
#include "ZSizeClassAllocator.h"
#include "ZCountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ZSizeClassAllocatorTest : ::testing::Test {
    ZCountingAllocator parent;
    ZSizeClassAllocator classes;
    void SetUp() override { ASSERT_TRUE(classes.SetParent(&parent)); }
};

// Class c serves up to 16 << c bytes: 33 is too large for class 1 (32) and lands in class 2 (64),
// and class 7 ends at 2048. A request for 0 bytes still gets a real block.
TEST_F(ZSizeClassAllocatorTest, RequestsLandInTheSmallestFittingClass) {
    struct Case {
        uint64_t size;
        int cls; // -1: the parent
    } cases[] = {{0, 0},  {1, 0},  {16, 0},   {17, 1},   {32, 1},   {33, 2},
                 {64, 2}, {65, 3}, {1024, 6}, {1025, 7}, {2048, 7}, {2049, -1}};
    for (const Case& c : cases) {
        void* p = classes.Alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(classes.ClassHolding(p), c.cls) << c.size;
        classes.Free(p);
    }
    EXPECT_EQ(parent.Live(), 6); // arenas of classes 0-3, 6, 7; the 2049-byte block returned
}

TEST_F(ZSizeClassAllocatorTest, FullClassOverflowsToTheParentAndBack) {
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < ZSizeClassAllocator::kBlocksPerClass; i++)
        blocks.push_back(classes.Alloc(24));
    EXPECT_EQ(classes.UsedCount(1), 1024);
    // Read after the class is full, so its arena is already counted and the next request adds
    // exactly one.
    int parentBefore = parent.allocs;
    void* extra = classes.Alloc(24);
    EXPECT_EQ(parent.allocs, parentBefore + 1);
    EXPECT_EQ(classes.ClassHolding(extra), -1);
    classes.Free(extra);
    EXPECT_EQ(parent.frees, 1);
    for (void* p : blocks)
        classes.Free(p);
    EXPECT_EQ(classes.UsedCount(1), 0);
    classes.Free(blocks[0]); // double free: ignored
    EXPECT_EQ(classes.UsedCount(1), 0);
}

TEST_F(ZSizeClassAllocatorTest, ReallocGrowsIntoTheNextClass) {
    auto* p = static_cast<uint8_t*>(classes.Alloc(32));
    for (int i = 0; i < 32; i++)
        p[i] = uint8_t(i);
    // 20 bytes still fit the 32-byte block, so the pointer must not change; 40 do not, and the
    // contents move to class 2.
    EXPECT_EQ(classes.Realloc(p, 20), p);
    auto* q = static_cast<uint8_t*>(classes.Realloc(p, 40));
    EXPECT_EQ(classes.ClassHolding(q), 2);
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(q[i], i);
    EXPECT_EQ(classes.UsedCount(1), 0);
    // A pointer into the middle of a block is refused with null and q stays valid for the next
    // call.
    EXPECT_EQ(classes.Realloc(q + 1, 80), nullptr);
    q = static_cast<uint8_t*>(classes.Realloc(q, 5000));
    EXPECT_EQ(classes.ClassHolding(q), -1);
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(q[i], i);
    EXPECT_EQ(classes.Realloc(q, 0), nullptr);
    EXPECT_EQ(classes.Alloc(kZAllocMaxSize + 1), nullptr);
}

TEST_F(ZSizeClassAllocatorTest, ReleasePoolsReturnsEveryArena) {
    for (uint64_t size = 16; size <= 2048; size *= 2)
        classes.Alloc(size);
    // The loop doubles from 16 to 2048, eight sizes in eight classes, hence eight arenas; their
    // blocks are still out when the pools are released.
    EXPECT_EQ(parent.Live(), 8);
    classes.ReleasePools();
    EXPECT_EQ(parent.Live(), 0);
}

TEST_F(ZSizeClassAllocatorTest, DoubleFreeDoesNotHandTheBlockOutTwice) {
    void* p = classes.Alloc(100);
    classes.Free(p);
    classes.Free(p);
    // This address is a multiple of 16 like a real payload, so alignment alone cannot reject it.
    classes.Free(static_cast<uint8_t*>(p) + 16); // inside the block: ignored
    void* a = classes.Alloc(100);
    void* b = classes.Alloc(100);
    // Had the second free been accepted, the block would be listed twice and both requests would
    // get the same address.
    EXPECT_NE(a, b);
    EXPECT_EQ(classes.UsedCount(3), 2);
    classes.Free(a);
    classes.Free(b);
    EXPECT_EQ(classes.UsedCount(3), 0);
}

TEST(ZSizeClassAllocatorNoParent, ServesNothing) {
    ZSizeClassAllocator classes;
    EXPECT_EQ(classes.Alloc(16), nullptr);
    EXPECT_FALSE(classes.SetParent(nullptr));
    int x = 0;
    // The address lies in no arena and there is no parent to pass it to, so the call must leave it
    // alone.
    classes.Free(&x);
}

} // namespace
