/*
 * Starts the log writer with console output off, lets four threads write 200 lines each, and joins
 * them all before stopping the writer.
 */
#include "ZLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ZLogThreads, WriterUnderContention) {
    ZLog::SetConsole(false);
    ASSERT_TRUE(ZLog::StartWriter(4));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                ZLog::Write(2 + i % 4, "S", "f", i, "x%d", i);
        });
    for (auto& th : threads)
        th.join();
    ZLog::StopWriter();
    ZLog::SetConsole(true);
}

} // namespace
