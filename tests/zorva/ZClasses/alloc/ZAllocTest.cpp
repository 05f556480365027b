/*
 * Checks the allocation front end at its edges: zero, oversized and overflowing requests, bad
 * alignments and growth that fails. Requests are served by the heap in the slot that the calling
 * thread's locals name, so tests that need a certain heap switch the slot for one scope and then
 * restore it. Large blocks are compared with the kernel's own record of the mapping. The last
 * tests follow global new into a slot and look at the locals of a fresh thread.
 */
#include "ZAlloc.h"
#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZSizeClassAllocator.h"
#include "ZSysMemory.h"
#include "ZThreadLocals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Binds the thread to a slot for one scope.
struct SlotScope {
    // Filled from the thread locals before the constructor body switches the slot, so scopes can
    // be nested and each puts back what it found.
    uint32_t saved;
    explicit SlotScope(uint32_t slot) : saved(ZThreadLocals::Current().allocatorSlot) {
        ZAllocator::SetThreadSlot(slot);
    }
    ~SlotScope() { ZAllocator::SetThreadSlot(saved); }
};

TEST(ZAlloc, ZeroSizesGiveDistinctBlocksOrFree) {
    void* a = ZMalloc(0);
    void* b = ZRealloc(nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A size of 0 with a live block frees it and returns null, so a must not be freed again below,
    // while b still must.
    EXPECT_EQ(ZRealloc(a, 0), nullptr); // frees a
    ZFree(b);
    ZFree(nullptr);
}

TEST(ZAlloc, CallocRefusesBadCountsAndOverflow) {
    struct Case {
        int32_t count;
        // Twice UINT64_MAX / 2 + 1 is 2^64, which wraps to 0 in 64 bits. Without an overflow check
        // it would look like a tiny request.
        uint64_t size;
    } cases[] = {{0, 8}, {-1, 8}, {4, 0}, {2, UINT64_MAX / 2 + 1}, {INT32_MAX, UINT64_MAX / 4}};
    for (const Case& c : cases)
        EXPECT_EQ(ZCalloc(c.count, c.size), nullptr) << c.count;

    auto* p = static_cast<uint8_t*>(ZCalloc(3, 100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(p[i], 0);
    ZFree(p);
}

TEST(ZAlloc, ReallocKeepsContentsAndOldBlockOnFailure) {
    auto* p = static_cast<char*>(ZMalloc(10));
    memcpy(p, "0123456789", 10);
    // The result is not assigned to p, because a failed call leaves the old block valid and still
    // owned by the caller.
    EXPECT_EQ(ZRealloc(p, kZAllocMaxSize + 1), nullptr);
    EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
    p = static_cast<char*>(ZRealloc(p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
    ZFree(p);
    EXPECT_EQ(ZMalloc(kZAllocMaxSize + 1), nullptr);
}

TEST(ZAlloc, AlignedForms) {
    // 24 and 100 are not powers of two. 4 is one, but it is below 8, the smallest alignment used
    // with success here.
    for (uint64_t bad : {0, 4, 24, 100})
        EXPECT_EQ(ZMallocAligned(16, bad), nullptr) << bad;
    // So close to the top of the range, padding and bookkeeping could wrap the sum to a small
    // size, so the request must fail.
    EXPECT_EQ(ZMallocAligned(UINT64_MAX - 64, 64), nullptr);
    for (uint64_t align : {8, 16, 64, 4096}) {
        void* p = ZMallocAligned(100, align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % align, 0u);
        memset(p, 0xAB, 100);
        ZFreeAligned(p);
    }
    ZFreeAligned(nullptr);
}

// What the kernel says of the mapping holding [from, to): one mapping
// covers it, and whether it is advised for large pages ("hg").
struct Mapping {
    bool covers = false;
    bool advised = false;
};

// Reads smaps line by line. A header line starts with an address range and decides whether the
// lines after it belong to the block's mapping. If the file cannot be opened, both flags stay
// false.
Mapping MappingOf(const void* from, const void* to) {
    Mapping m;
    FILE* f = fopen("/proc/self/smaps", "r");
    if (!f) return m;
    char line[512];
    bool inside = false;
    while (fgets(line, sizeof line, f)) {
        unsigned long start = 0, end = 0;
        // A field line such as Anonymous starts with a hex digit too, but it has no dash after it,
        // so fewer than two numbers are read.
        if (sscanf(line, "%lx-%lx ", &start, &end) == 2) {
            inside = start <= uintptr_t(from) && uintptr_t(from) < end;
            if (inside) m.covers = end >= uintptr_t(to);
        } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            m.advised = std::string(line).find(" hg") != std::string::npos;
        }
    }
    fclose(f);
    return m;
}

// From one large page up, a block starts on a large-page boundary and the
// large pages it touches are advised whole, so that none of it is left to
// small pages; smaller blocks are ordinary ones.
TEST(ZAlloc, LargeBlocksSpanWholeLargePages) {
    const uint64_t page = ZSysLargePageBytes();
    // Without large-page support in the kernel this file is missing, and the advice flag is then
    // not demanded.
    FILE* thp = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    const bool hasLargePages = thp != nullptr;
    if (thp) fclose(thp);
    for (uint64_t size : {uint64_t(100), page / 2, page, page + page / 2 + 5, 4 * page + 1}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<char*>(ZMallocLargeBlock(size));
        ASSERT_NE(p, nullptr);
        p[0] = 'a';
        p[size - 1] = 'z';
        if (size < page) {
            EXPECT_EQ(uintptr_t(p) % 16, 0u);
        } else {
            EXPECT_EQ(uintptr_t(p) % page, 0u);
            // Rounds up to whole large pages: a size of one and a half pages plus 5 bytes gives 2
            // pages, and 4 pages plus 1 byte gives 5.
            uint64_t whole = (size + page - 1) / page * page;
            Mapping m = MappingOf(p, p + whole);
            EXPECT_TRUE(m.covers);
            EXPECT_TRUE(m.advised || !hasLargePages);
        }
        ZFreeLargeBlock(p);
    }
    EXPECT_EQ(ZMallocLargeBlock(kZAllocMaxSize + 1), nullptr);
    ZFreeLargeBlock(nullptr);
}

TEST(ZAlloc, SetThreadSlotIgnoresUnknownSlots) {
    SlotScope scope(1);
    // An unknown slot leaves the earlier choice of 1 in place and does not fall back to slot 0.
    ZAllocator::SetThreadSlot(3);
    EXPECT_EQ(ZThreadLocals::Current().allocatorSlot, 1u);
    ZAllocator::SetThreadSlot(UINT32_MAX);
    EXPECT_EQ(ZThreadLocals::Current().allocatorSlot, 1u);
}

TEST(ZAlloc, SlotsAreBuiltAtStart) {
    for (uint32_t i = 0; i < kZAllocatorSlotCount; i++)
        EXPECT_NE(ZAllocatorSlot::Get(i), nullptr);
    EXPECT_EQ(ZAllocatorSlot::Get(3), nullptr);
}

TEST(ZAlloc, EachSlotServesTheFrontEnd) {
    for (uint32_t slot = 0; slot < kZAllocatorSlotCount; slot++) {
        SlotScope scope(slot);
        auto* p = static_cast<uint8_t*>(ZCalloc(5, 7));
        ASSERT_NE(p, nullptr);
        // 5 times 7 is 35 bytes, so index 34 is the last one that must be zero.
        EXPECT_EQ(p[34], 0);
        p = static_cast<uint8_t*>(ZRealloc(p, 5000));
        ASSERT_NE(p, nullptr);
        ZFree(p);
    }
}

TEST(ZAlloc, GlobalNewGoesThroughTheSlot) {
    SlotScope scope(2);
    auto* classes = static_cast<ZSizeClassAllocator*>(ZAllocatorSlot::Get(2));
    auto* p = new char[20];
    // Asking the slot's own allocator for the block's class shows that operator new drew from this
    // heap.
    EXPECT_EQ(classes->ClassHolding(p), 1);
    delete[] p;

    struct alignas(64) Wide {
        char bytes[64];
    };
    // An alignment of 64 exceeds the default for new, so this goes through the aligned forms of
    // operator new and delete.
    auto* w = new Wide;
    EXPECT_EQ(uintptr_t(w) % 64, 0u);
    delete w;
}

TEST(ZAlloc, NewAbortsWithMessageWhenMemoryFails) {
    // The request is for 2^50 bytes. The volatile pointer keeps the compiler from dropping an
    // otherwise unused new and delete pair.
    EXPECT_DEATH(
        {
            void* volatile p = ::operator new(size_t(1) << 50);
            ::operator delete(p);
        },
        "out of memory");
    void* q = ::operator new(size_t(1) << 50, std::nothrow);
    EXPECT_EQ(q, nullptr);
}

TEST(ZThreadLocals, NewThreadStartsZeroed) {
    ZThreadLocals seen;
    SlotScope scope(1); // both heaps are glibc, so the thread's own blocks may cross
    // The locals are copied out inside the new thread, since they end with it.
    std::thread([&seen] { seen = ZThreadLocals::Current(); }).join();
    EXPECT_EQ(seen.allocatorSlot, 0u);
    // This field starts at -1, unlike the zero and null values around it.
    EXPECT_EQ(seen.logClockKey, -1);
    EXPECT_EQ(seen.runtimeStarting, 0);
    EXPECT_EQ(seen.currentLoop, nullptr);
}

} // namespace
