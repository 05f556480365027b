#include "ZSysRandom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

TEST(ZSysRandom, RefusesBadArguments) {
    uint8_t b[4] = {};
    EXPECT_FALSE(ZSysRandomBytes(nullptr, 4));
    EXPECT_FALSE(ZSysRandomBytes(b, 0));
    EXPECT_FALSE(ZSysRandomBytes(b, -1));
}

// Every byte value should appear about equally often; a short or partly
// filled buffer shows up as a spike of zeros.
TEST(ZSysRandom, FillsWholeBufferUniformly) {
    std::vector<uint8_t> buf(1 << 20, 0);
    ASSERT_TRUE(ZSysRandomBytes(buf.data(), int32_t(buf.size())));
    double counts[256] = {};
    for (uint8_t v : buf)
        counts[v] += 1;
    double expected = double(buf.size()) / 256, chi2 = 0;
    for (double c : counts)
        chi2 += (c - expected) * (c - expected) / expected;
    // 255 degrees of freedom: 400 is far beyond p = 1e-8.
    EXPECT_LT(chi2, 400.0);

    uint8_t a[32], b[32];
    ASSERT_TRUE(ZSysRandomBytes(a, 32));
    ASSERT_TRUE(ZSysRandomBytes(b, 32));
    EXPECT_NE(0, memcmp(a, b, 32));
}

std::atomic<int> gSignals{0};
void CountSignal(int) {
    gSignals.fetch_add(1, std::memory_order_relaxed);
}

// Signals without SA_RESTART interrupt long reads; each must be retried.
TEST(ZSysRandom, SurvivesSignalStorm) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = CountSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));

    std::atomic<bool> stop{false};
    pthread_t target = pthread_self();
    std::thread storm([&] {
        while (!stop.load())
            pthread_kill(target, SIGUSR1);
    });
    std::vector<uint8_t> buf(4 << 20);
    bool allOk = true;
    for (int i = 0; i < 3 && allOk; ++i) {
        memset(buf.data() + buf.size() - 64, 0, 64);
        allOk = ZSysRandomBytes(buf.data(), int32_t(buf.size()));
        // The tail must be written too, not just the part before the signal.
        int zeros = 0;
        for (size_t k = buf.size() - 64; k < buf.size(); ++k)
            zeros += buf[k] == 0;
        EXPECT_LT(zeros, 8);
    }
    stop = true;
    storm.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(allOk);
    EXPECT_GT(gSignals.load(), 0);
}

} // namespace
