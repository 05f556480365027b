#include "ZRuntime.h"
#include "ZAlloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

TEST(ZRuntime, StartedBeforeMain) {
    EXPECT_TRUE(ZRuntime::IsStarted());
    ZRuntime::Init();
    EXPECT_TRUE(ZRuntime::IsStarted());
    EXPECT_FALSE(ZRuntime::HasShutDown());
}

TEST(ZRuntime, MainThreadIsRecordedOnce) {
    EXPECT_TRUE(ZRuntime::InitMainThread());
    EXPECT_FALSE(ZRuntime::InitMainThread());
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
