#include "ZSysMemory.h"
#include "ZTestResidentPages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <thread>

namespace {

// How many mappings of /proc/self/maps hold a byte of [from, to).
int MappingsOver(const char* from, const char* to) {
    FILE* f = fopen("/proc/self/maps", "r");
    if (!f) return -1;
    int n = 0;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        unsigned long start = 0, end = 0;
        if (sscanf(line, "%lx-%lx", &start, &end) != 2) continue;
        if (start < uintptr_t(to) && end > uintptr_t(from)) n++;
    }
    fclose(f);
    return n;
}

// A large allocation is a mapping of its own with the allocator's header in
// front of the block. The hint must leave it one mapping: growing a block
// split in three fails to move its pages, and the allocator copies instead.
TEST(ZSysMemory, LargePageHintKeepsABlockGrowable) {
    const size_t size = 9u << 20;
    char* base = static_cast<char*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, base);
    ZSysAdviseLargePages(base + 16, size - 16);
    EXPECT_EQ(1, MappingsOver(base, base + size));
    base[size - 1] = 'z';
    void* grown = mremap(base, size, 2 * size, MREMAP_MAYMOVE);
    ASSERT_NE(MAP_FAILED, grown) << strerror(errno);
    EXPECT_EQ('z', static_cast<char*>(grown)[size - 1]);
    munmap(grown, 2 * size);
}

// Populating makes a fresh block's pages present and keeps what was
// written, also while another thread writes to it; an empty range is
// refused.
TEST(ZSysMemory, PopulateMakesPagesPresentAndKeepsTheirBytes) {
    const size_t size = 16u << 20;
    char* base = static_cast<char*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, base);
    EXPECT_EQ(ZTestResidentPages(base, size), 0u) << "a fresh mapping has no pages yet";
    memset(base + 4096, 'a', 3 * 4096);
    std::thread writer([base] {
        for (size_t at = 8u << 20; at < (16u << 20); at += 4096)
            base[at + 7] = char(at >> 12);
    });
    EXPECT_TRUE(ZSysPopulate(base + 100, size - 200)) << strerror(errno);
    writer.join();
    EXPECT_EQ(ZTestResidentPages(base, size), size / 4096);
    EXPECT_EQ(base[4096], 'a');
    EXPECT_EQ(base[4 * 4096 - 1], 'a');
    EXPECT_EQ(base[0], 0);
    for (size_t at = 8u << 20; at < (16u << 20); at += 4096)
        ASSERT_EQ(base[at + 7], char(at >> 12)) << at;
    munmap(base, size);
    EXPECT_FALSE(ZSysPopulate(nullptr, 4096));
    EXPECT_FALSE(ZSysPopulate(base, 0));
}

TEST(ZSysMemory, ReadsWhatIsMappedAndFailsOnTheRest) {
    char* base = static_cast<char*>(
        mmap(nullptr, 3 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, base);
    memset(base, 'x', 2 * 4096);
    mprotect(base + 2 * 4096, 4096, PROT_NONE);
    struct Case {
        const char* what;
        const void* at;
        size_t length;
        bool readable;
    } cases[] = {
        {"two pages", base, 2 * 4096, true},
        {"into a page without access", base + 4000, 8192, false},
        {"a page without access", base + 2 * 4096, 1, false},
        {"null", nullptr, 8, false},
        {"empty", base, 0, false},
        {"wrapping", reinterpret_cast<const void*>(~uintptr_t(0) - 3), 8, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.readable, ZSysMemoryReadable(c.at, c.length)) << c.what;

    char copy[16] = {};
    EXPECT_TRUE(ZSysReadMemory(copy, base + 10, 15));
    EXPECT_STREQ("xxxxxxxxxxxxxxx", copy);
    EXPECT_FALSE(ZSysReadMemory(copy, base + 2 * 4096 - 4, 8));
    EXPECT_FALSE(ZSysReadMemory(copy, nullptr, 8));
    EXPECT_TRUE(ZSysReadMemory(copy, nullptr, 0));
    munmap(base, 3 * 4096);
}

} // namespace
