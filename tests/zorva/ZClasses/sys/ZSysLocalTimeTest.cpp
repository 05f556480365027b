// Local time in a fork child while another thread converts local times: the
// child must not inherit the C library's time-zone lock held by a thread it
// does not have.
// Not a *Threads suite: ThreadSanitizer does not support fork with threads.
#include "ZSysLocalTime.h"
#include "ZTestProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ZSysLocalTimeFork, ChildConvertsWhileAnotherThreadDoes) {
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        ZSysLocalNow now;
        // knownSecond -1 forces the conversion on every call.
        while (!stop)
            ZSysLocalTimeNow(&now, -1);
    });
    bool allOk = ztest::ForkedChildrenExitCleanly(200, [](int) {
        ZSysLocalNow now;
        ZSysLocalTimeNow(&now, -1);
        return now.hour >= 0 && now.hour < 24 ? 0 : 1;
    });
    stop = true;
    busy.join();
    EXPECT_TRUE(allOk);
}

} // namespace
