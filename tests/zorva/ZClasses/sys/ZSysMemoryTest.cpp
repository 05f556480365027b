#include "ZSysMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace {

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
