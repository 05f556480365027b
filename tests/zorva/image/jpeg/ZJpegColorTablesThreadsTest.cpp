/*
 * Eight threads convert one YCbCr triple at once, each into its own slot; after the joins all
 * results must agree and be non-zero.
 */
#include "ZJpegColorTables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ZJpegColorTablesThreads, EveryThreadSeesCompleteTables) {
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(8);
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&, i] { results[size_t(i)] = ZJpegYCbCrToRgb(100, 90, 200); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t r : results)
        EXPECT_EQ(r, results[0]);
    EXPECT_NE(results[0], 0u);
}

} // namespace
