#include "ZSizeClassAllocator.h"
#include "ZCountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

struct ZSizeClassAllocatorTest : ::testing::Test {
    ZCountingAllocator parent;
    ZSizeClassAllocator classes;
    void SetUp() override { ASSERT_TRUE(classes.SetParent(&parent)); }
};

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
    EXPECT_EQ(classes.Realloc(p, 20), p);
    auto* q = static_cast<uint8_t*>(classes.Realloc(p, 40));
    EXPECT_EQ(classes.ClassHolding(q), 2);
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(q[i], i);
    EXPECT_EQ(classes.UsedCount(1), 0);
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
    EXPECT_EQ(parent.Live(), 8);
    classes.ReleasePools();
    EXPECT_EQ(parent.Live(), 0);
}

TEST(ZSizeClassAllocatorNoParent, ServesNothing) {
    ZSizeClassAllocator classes;
    EXPECT_EQ(classes.Alloc(16), nullptr);
    EXPECT_FALSE(classes.SetParent(nullptr));
    int x = 0;
    classes.Free(&x);
}

// One allocator shared by `count` threads, each running body(thread index).
struct SharedClasses {
    ZCountingAllocator parent;
    ZSizeClassAllocator classes;
    SharedClasses() { classes.SetParent(&parent); }
    template <class Body>
    void Run(int count, Body body) {
        std::vector<std::thread> threads;
        for (int t = 0; t < count; t++)
            threads.emplace_back(body, t);
        for (auto& th : threads)
            th.join();
    }
};

TEST(ZSizeClassAllocatorThreads, Stress) {
    SharedClasses shared;
    ZSizeClassAllocator& classes = shared.classes;
    shared.Run(4, [&classes](int t) {
        std::vector<uint8_t*> held;
        uint32_t seed = 1234567u * uint32_t(t + 1);
        for (int i = 0; i < 20000; i++) {
            seed = seed * 1103515245u + 12345u;
            if (held.size() > 300 || (seed >> 28) < 5) {
                if (held.empty()) continue;
                uint8_t* p = held.back();
                held.pop_back();
                ASSERT_EQ(p[0], uint8_t(t)); // nobody else wrote into it
                classes.Free(p);
            } else {
                uint64_t size = 1 + (seed >> 8) % 3000;
                auto* p = static_cast<uint8_t*>(classes.Alloc(size));
                memset(p, t, size);
                held.push_back(p);
            }
        }
        for (uint8_t* p : held)
            classes.Free(p);
    });
    for (int c = 0; c < ZSizeClassAllocator::kClassCount; c++)
        EXPECT_EQ(classes.UsedCount(c), 0);
}

// More threads than cores on one class: waiters end up asleep in the kernel
// and every unlock must wake one, or the test hangs.
TEST(ZSizeClassAllocatorThreads, OneClassManyThreads) {
    SharedClasses shared;
    ZSizeClassAllocator& classes = shared.classes;
    shared.Run(8, [&classes](int t) {
        uint8_t* held[64];
        for (int round = 0; round < 300; round++) {
            for (uint8_t*& p : held) {
                p = static_cast<uint8_t*>(classes.Alloc(48));
                p[0] = p[47] = uint8_t(t);
            }
            for (uint8_t* p : held) {
                ASSERT_EQ(p[0], uint8_t(t));
                ASSERT_EQ(p[47], uint8_t(t));
                classes.Free(p);
            }
        }
    });
    EXPECT_EQ(classes.UsedCount(2), 0);
    EXPECT_EQ(shared.parent.Live(), 1); // the class's arena
}

} // namespace
