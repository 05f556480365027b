// Copies of one block handed to several threads: each changes only its own
// copy, and the count ends where it started.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZString.h"
#include "ZStringArena.h"
#include "ZSysMemory.h"

TEST(ZStringThreads, CopiesChangeIndependently) {
    ZString shared = ZString::FromCString("base");
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&shared, &results, t] {
            for (int i = 0; i < 2000; i++) {
                ZString mine = shared; // counted copy
                ZString other = mine;
                mine.AppendChar(char('0' + t));
                if (i == 1999) results[size_t(t)] = mine.CStr();
                other.SecureClear();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(shared.Header()->refCount, 1);
    EXPECT_STREQ(shared.CStr(), "base");
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(results[size_t(t)], std::string("base") + char('0' + t));
}

// An arena filled ahead (its next slab's pages made present on another
// thread) hands out the same texts and byte buffers across many slabs, and
// they outlive it.
TEST(ZStringArenaThreads, FilledAheadKeepsEveryText) {
    std::vector<ZString> texts;
    std::vector<ZBytes> buffers;
    std::string line(5000, 'x');
    {
        ZStringArena arena(ZSysLargePageBytes(), true);
        for (int i = 0; i < 3000; i++) { // about seven slabs
            line.replace(0, 8, std::to_string(10000000 + i));
            texts.emplace_back();
            buffers.emplace_back();
            ASSERT_TRUE(arena.Make(texts.back(), line.data(), int32_t(line.size())));
            ASSERT_TRUE(
                arena.MakeBytes(buffers.back(), reinterpret_cast<const uint8_t*>(line.data()), 9));
        }
    }
    for (int i = 0; i < 3000; i++) {
        line.replace(0, 8, std::to_string(10000000 + i));
        ASSERT_EQ(texts[size_t(i)].Length(), int32_t(line.size()));
        ASSERT_EQ(memcmp(texts[size_t(i)].CStr(), line.data(), line.size()), 0) << i;
        ASSERT_EQ(memcmp(buffers[size_t(i)].Data(), line.data(), 9), 0) << i;
    }
}
