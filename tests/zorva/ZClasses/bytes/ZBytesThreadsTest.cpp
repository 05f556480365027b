/*
 * Four threads copy and drop one shared buffer at the same time. After 80000 copies the count must
 * be exactly 1 again; a lost update would leave it higher or lower.
 */
#include "ZBytes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ZBytesThreads, CopiesOnManyThreads) {
    ZBytes shared = ZBytes::FromData("payload", 7);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 10000; i++) {
                ZBytes copy = shared;
                ZBytes again(copy);
                ASSERT_EQ(again.ByteAt(0), 'p');
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(ZBytes::HeaderOf(shared.Data())->refCount.load(), 1);
}

} // namespace
