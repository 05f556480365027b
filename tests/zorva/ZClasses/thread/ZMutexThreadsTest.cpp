#include "ZMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct SharedLock {
    ZMutex mu;
    ZCondVar cv;
    bool flag = false;
    std::atomic<bool> otherGotLock{false};
};

// A wait holding the mutex three times lets another thread take it, and
// comes back holding it three times.
TEST(ZCondVarThreads, WaitReleasesEveryLevel) {
    SharedLock s;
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

// Counter increments from many threads through nested locks and waits;
// ThreadSanitizer checks the happens-before edges.
TEST(ZMutexThreads, Stress) {
    SharedLock s;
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
