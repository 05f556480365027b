/*
 * Checks on a single thread that the mutex counts nested locks and names its holder, and that a
 * timed wait runs out and comes back with the lock depth it started from.
 */
#include "ZMutex.h"

#include "ZSysClock.h"
#include "ZThread.h"

#include <gtest/gtest.h>

namespace {

struct Shared {
    ZMutex mu;
    ZCondVar cv;
};

TEST(ZMutex, RecursiveOwnerAndDepth) {
    ZMutex mu;
    mu.Init();
    EXPECT_EQ(0u, mu.owner);
    uint32_t self = mu.Lock();
    EXPECT_EQ(ZThread::CurrentId(), self);
    mu.Lock();
    {
        ZMutexLock guard(&mu);
        EXPECT_EQ(3, mu.depth);
        EXPECT_EQ(self, mu.owner);
    }
    EXPECT_EQ(2, mu.depth);
    mu.Unlock();
    mu.Unlock();
    EXPECT_EQ(0, mu.depth);
    EXPECT_EQ(0u, mu.owner);
    mu.Destroy();
}

TEST(ZCondVar, TimeoutsOnMonotonicClock) {
    Shared s;
    s.mu.Init();
    s.cv.Init(&s.mu);
    ZMutexLock guard(&s.mu);
    int64_t t0 = ZSysMonotonicNs();
    // Nobody notifies this condition, so false means the time ran out; zero has to poll instead of
    // blocking.
    EXPECT_FALSE(s.cv.Wait(0));
    int64_t t1 = ZSysMonotonicNs();
    EXPECT_FALSE(s.cv.Wait(30));
    int64_t t2 = ZSysMonotonicNs();
    EXPECT_LT(t1 - t0, 1000 * 1000000LL); // "does not wait": generous for a loaded machine
    EXPECT_GE(t2 - t1, 30 * 1000000LL);
    EXPECT_EQ(1, s.mu.depth);
}

} // namespace
