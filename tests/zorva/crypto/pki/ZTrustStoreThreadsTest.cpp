/*
 * Lets eight threads ask for the system trust store and checks that they all get the same non-null
 * store, holding at least one anchor.
 */
#include "ZTrustStore.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ZTrustStoreThreads, SystemStoreIsLoadedOnce) {
    const ZTrustStore* seen[8] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) {
        threads.emplace_back([&seen, i] { seen[i] = ZTrustStore::System(); });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 1; i < 8; i++)
        EXPECT_EQ(seen[i], seen[0]);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_GT(seen[0]->count, 0);
}

} // namespace
