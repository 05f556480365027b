#include "ZAlloc.h"
#include "ZCountingAllocator.h"
#include "ZLargeBlockSupply.h"
#include "ZSizeClassAllocator.h"
#include "ZSysMemory.h"
#include "ZTestResidentPages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

// Blocks handed between threads: every thread is on slot 0 unless told otherwise.
TEST(ZAllocThreads, BlocksCrossThreads) {
    std::vector<void*> blocks(2000);
    std::thread producer([&] {
        for (size_t i = 0; i < blocks.size(); i++)
            blocks[i] = ZMalloc(1 + i % 3000);
    });
    producer.join();
    std::thread consumer([&] {
        for (void* p : blocks)
            ZFree(p);
    });
    consumer.join();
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
    // One thread takes as many blocks of `size` as `blocks` holds.
    void TakeInAThread(std::vector<void*>& blocks, uint64_t size) {
        Run(1, [&](int) {
            for (void*& p : blocks)
                p = classes.Alloc(size);
        });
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

// A thread's cached blocks go back to the pool when it ends, and blocks may
// be freed by a thread other than the one that took them: afterwards the
// whole class is again served from its pool, none from the parent.
TEST(ZSizeClassAllocatorThreads, ListsReturnToThePoolAtThreadEnd) {
    SharedClasses shared;
    ZSizeClassAllocator& classes = shared.classes;
    std::vector<void*> blocks(ZSizeClassAllocator::kBlocksPerClass);
    shared.TakeInAThread(blocks, 64);
    shared.Run(1, [&](int) {
        for (void* p : blocks)
            classes.Free(p);
        classes.Free(blocks[0]); // a second free of a cached block: ignored
    });
    EXPECT_EQ(classes.UsedCount(2), 0);
    int parentAllocs = shared.parent.allocs;
    shared.Run(1, [&](int) {
        for (void*& p : blocks) {
            p = classes.Alloc(64);
            ASSERT_EQ(classes.ClassHolding(p), 2);
        }
    });
    EXPECT_EQ(shared.parent.allocs, parentAllocs);
    EXPECT_EQ(classes.UsedCount(2), 1024);
    for (void* p : blocks)
        classes.Free(p);
}

// Batches given back by one thread's lists serve, a block at a time, a
// thread that keeps no lists: each block of the class once, then the parent.
TEST(ZSizeClassAllocatorThreads, ReturnedBatchesServeSingleBlocks) {
    SharedClasses shared;
    ZSizeClassAllocator& classes = shared.classes;
    std::vector<void*> blocks(ZSizeClassAllocator::kBlocksPerClass);
    shared.TakeInAThread(blocks, 64);
    shared.Run(1, [&](int) {
        for (void* p : blocks)
            classes.Free(p);
    });
    int parentAllocs = shared.parent.allocs;
    shared.Run(1, [&](int) {
        // Four other allocators hold every list this thread may keep.
        ZCountingAllocator otherParent;
        ZSizeClassAllocator others[4];
        for (ZSizeClassAllocator& other : others) {
            other.SetParent(&otherParent);
            other.Free(other.Alloc(16));
        }
        std::set<void*> seen;
        for (void*& p : blocks) {
            p = classes.Alloc(64);
            ASSERT_EQ(classes.ClassHolding(p), 2);
            ASSERT_TRUE(seen.insert(p).second);
        }
        EXPECT_EQ(classes.UsedCount(2), 1024);
        void* extra = classes.Alloc(64);
        EXPECT_EQ(classes.ClassHolding(extra), -1);
        classes.Free(extra);
        for (void* p : blocks)
            classes.Free(p);
    });
    EXPECT_EQ(shared.parent.allocs, parentAllocs + 1);
    EXPECT_EQ(classes.UsedCount(2), 0);
}

// While a class of large blocks has run out, blocks idle in one thread's
// list serve another thread, which would otherwise go to the parent.
TEST(ZSizeClassAllocatorThreads, IdleLargeBlocksServeOtherThreadsWhenTheClassRunsOut) {
    SharedClasses shared;
    ZSizeClassAllocator& classes = shared.classes;
    constexpr int kLargest = ZSizeClassAllocator::kClassCount - 1;
    std::vector<void*> blocks(ZSizeClassAllocator::kBlocksPerClass + 1);
    std::atomic<int> step{0};
    std::thread holder([&] {
        for (void*& p : blocks)
            p = classes.Alloc(ZSizeClassAllocator::kMaxBlock); // the last from the parent
        for (int i = 0; i < ZSizeClassAllocator::kCacheLimit / 2; i++)
            classes.Free(blocks[size_t(i)]);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        for (size_t i = ZSizeClassAllocator::kCacheLimit / 2; i < blocks.size(); i++)
            classes.Free(blocks[i]);
    });
    while (step.load() != 1)
        std::this_thread::yield();
    int parentAllocs = shared.parent.allocs;
    shared.Run(1, [&](int) {
        std::vector<void*> mine(ZSizeClassAllocator::kCacheLimit / 4);
        for (void*& p : mine) {
            p = classes.Alloc(ZSizeClassAllocator::kMaxBlock);
            EXPECT_EQ(classes.ClassHolding(p), kLargest);
        }
        for (void* p : mine)
            classes.Free(p);
    });
    EXPECT_EQ(shared.parent.allocs, parentAllocs);
    step = 2;
    holder.join();
    EXPECT_EQ(classes.UsedCount(kLargest), 0);
}

// A thread keeps its lists after the allocator it used is destroyed; the
// next allocator built in the same place must not inherit them.
TEST(ZSizeClassAllocatorThreads, ListsOutliveTheirAllocator) {
    ZCountingAllocator parent;
    alignas(ZSizeClassAllocator) unsigned char room[sizeof(ZSizeClassAllocator)];
    auto* first = new (room) ZSizeClassAllocator();
    first->SetParent(&parent);
    std::atomic<int> step{0};
    std::thread user([&] {
        first->Free(first->Alloc(100)); // leaves the block in this thread's list
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        auto* second = reinterpret_cast<ZSizeClassAllocator*>(room);
        void* p = second->Alloc(100);
        EXPECT_EQ(second->ClassHolding(p), 3);
        EXPECT_EQ(second->UsedCount(3), 1);
        second->Free(p);
    });
    while (step.load() != 1)
        std::this_thread::yield();
    first->~ZSizeClassAllocator();
    EXPECT_EQ(parent.Live(), 0);
    auto* second = new (room) ZSizeClassAllocator();
    second->SetParent(&parent);
    step = 2;
    user.join();
    EXPECT_EQ(second->UsedCount(3), 0);
    second->~ZSizeClassAllocator();
    EXPECT_EQ(parent.Live(), 0);
}

// Filled ahead, every block after the first comes with its pages present,
// filled on the supply's thread; each spans whole large pages and takes
// writes end to end. The block prepared and not taken goes with the supply
// (the leak check of the sanitizer build sees it otherwise).
TEST(ZLargeBlockSupplyThreads, BlocksAfterTheFirstComeFilledIn) {
    const uint64_t page = ZSysLargePageBytes();
    const uint64_t bytes = 2 * page + 4096;
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        ZLargeBlockSupply supply(bytes, ahead);
        std::vector<char*> taken;
        for (int i = 0; i < 4; i++) {
            auto* block = static_cast<char*>(supply.Take());
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(uintptr_t(block) % page, 0u);
            if (ahead && i > 0) {
                EXPECT_EQ(ZTestResidentPages(block, bytes), bytes / 4096) << "block " << i;
            }
            memset(block, 'a' + i, bytes);
            taken.push_back(block);
        }
        for (size_t i = 0; i < taken.size(); i++) {
            EXPECT_EQ(taken[i][0], char('a' + i));
            EXPECT_EQ(taken[i][bytes - 1], char('a' + i));
            ZFreeLargeBlock(taken[i]);
        }
    }
}

} // namespace
