#include "ZMutex.h"

#include "ZSysClock.h"
#include "ZThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Shared {
    ZMutex mu;
    ZCondVar cv;
    bool flag = false;
    std::atomic<bool> otherGotLock{false};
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

// A wait holding the mutex three times lets another thread take it, and
// comes back holding it three times.
TEST(ZCondVarThreads, WaitReleasesEveryLevel) {
    Shared s;
    s.mu.Init();
    s.cv.Init(&s.mu);
    s.mu.Lock();
    s.mu.Lock();
    uint32_t self = s.mu.Lock();
    std::thread other([&] {
        ZMutexLock guard(&s.mu);
        s.otherGotLock = true;
        s.flag = true;
        s.cv.NotifyAll();
    });
    while (!s.flag)
        ASSERT_TRUE(s.cv.Wait(5000));
    EXPECT_TRUE(s.otherGotLock.load());
    EXPECT_EQ(3, s.mu.depth);
    EXPECT_EQ(self, s.mu.owner);
    s.mu.Unlock();
    s.mu.Unlock();
    s.mu.Unlock();
    other.join();
    s.cv.Destroy();
    s.mu.Destroy();
}

TEST(ZCondVar, TimeoutsOnMonotonicClock) {
    Shared s;
    s.mu.Init();
    s.cv.Init(&s.mu);
    ZMutexLock guard(&s.mu);
    int64_t t0 = ZSysMonotonicNs();
    EXPECT_FALSE(s.cv.Wait(0));
    int64_t t1 = ZSysMonotonicNs();
    EXPECT_FALSE(s.cv.Wait(30));
    int64_t t2 = ZSysMonotonicNs();
    EXPECT_LT(t1 - t0, 1000 * 1000000LL); // "does not wait": generous for a loaded machine
    EXPECT_GE(t2 - t1, 30 * 1000000LL);
    EXPECT_EQ(1, s.mu.depth);
}

// Counter increments from many threads through nested locks and waits;
// ThreadSanitizer checks the happens-before edges.
TEST(ZMutexThreads, Stress) {
    Shared s;
    s.mu.Init();
    s.cv.Init(&s.mu);
    int64_t counter = 0;
    int turn = 0;
    constexpr int kThreads = 6, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                ZMutexLock outer(&s.mu);
                ZMutexLock inner(&s.mu);
                ++counter;
                if (i % 100 == 0) {
                    // Hand a token around so waits really happen.
                    while (turn % kThreads != t && s.cv.Wait(1)) {
                    }
                    ++turn;
                    s.cv.NotifyAll();
                }
                EXPECT_EQ(2, s.mu.depth);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(int64_t(kThreads) * kRounds, counter);
    EXPECT_EQ(0, s.mu.depth);
}

} // namespace
