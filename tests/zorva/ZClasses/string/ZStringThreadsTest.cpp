// Copies of one block handed to several threads: each changes only its own
// copy, and the count ends where it started.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZString.h"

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
