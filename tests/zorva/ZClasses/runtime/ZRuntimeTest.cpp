#include "ZRuntime.h"
#include "ZAlloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(ZRuntime, StartedBeforeMain) {
    EXPECT_TRUE(ZRuntime::IsStarted());
    ZRuntime::Init();
    EXPECT_TRUE(ZRuntime::IsStarted());
    EXPECT_FALSE(ZRuntime::HasShutDown());
}

// In a fresh process of its own ("threadsafe" re-runs the program), so that
// no earlier test of the same run has recorded the thread already.
TEST(ZRuntime, MainThreadIsRecordedOnce) {
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool first = ZRuntime::InitMainThread();
            bool second = ZRuntime::InitMainThread();
            _exit(first && !second ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Exit handlers registered after the start run before the runtime's own.
TEST(ZRuntime, ShutdownRunsAfterLaterExitHandlers) {
    EXPECT_EXIT(
        {
            atexit([] {
                if (ZRuntime::HasShutDown()) _exit(3);
            });
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Threads that outlive main keep allocating while the process exits.
TEST(ZRuntime, ExitLeavesAllocatorsToRunningThreads) {
    EXPECT_EXIT(
        {
            static std::atomic<bool> running{false};
            std::thread([] {
                for (;;) {
                    void* p = ZMalloc(64);
                    running.store(true);
                    ZFree(p);
                }
            }).detach();
            while (!running.load()) {
            }
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ZRuntime, AllocationWorksAfterShutdown) {
    EXPECT_EXIT(
        {
            ZRuntime::Shutdown();
            void* p = ZMalloc(32);
            ZFree(p);
            _exit(p && ZRuntime::HasShutDown() && ZRuntime::IsStarted() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
