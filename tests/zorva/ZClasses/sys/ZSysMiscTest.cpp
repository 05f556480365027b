#include "ZSysMisc.h"

#include "ZSysClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void Ignore(int) {}

// Interrupted sleeps resume for the time that is left.
TEST(ZSysSleep, SleepsTheWholeTimeDespiteSignals) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = Ignore;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR2, &sa, &old));
    pthread_t self = pthread_self();
    std::atomic<bool> done{false};
    std::thread pest([&] {
        while (!done) {
            pthread_kill(self, SIGUSR2);
            usleep(2000);
        }
    });
    int64_t t0 = ZSysMonotonicNs();
    ZSysSleep(60);
    int64_t t1 = ZSysMonotonicNs();
    done = true;
    pest.join();
    sigaction(SIGUSR2, &old, nullptr);
    EXPECT_GE(t1 - t0, 60 * 1000000LL);
}

TEST(ZSysThreadId, KernelIdsPerThreadAndAfterFork) {
    uint32_t mine = ZSysThreadId();
    EXPECT_EQ(uint32_t(gettid()), mine);
    uint32_t other = 0;
    std::thread([&] { other = ZSysThreadId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(mine, other);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(ZSysThreadId() == uint32_t(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ZSysStackBackTrace, CapturesFrames) {
    void* frames[16];
    EXPECT_EQ(0, ZSysStackBackTrace(nullptr, 16));
    EXPECT_EQ(0, ZSysStackBackTrace(frames, 0));
    int32_t n = ZSysStackBackTrace(frames, 16);
    EXPECT_GT(n, 1);
    EXPECT_LE(n, 16);
}

} // namespace
