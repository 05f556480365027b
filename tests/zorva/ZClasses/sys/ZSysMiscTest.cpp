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

// Return addresses land a few bytes into the function that made the call.
bool Inside(void* frame, void (*function)(), uintptr_t size = 512) {
    uintptr_t at = uintptr_t(frame), start = uintptr_t(function);
    return at > start && at < start + size;
}

void* gFrames[8];
int32_t gCount;

__attribute__((noinline)) void Inner() {
    gCount = ZSysStackBackTrace(gFrames, 8);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Outer() {
    Inner();
    asm volatile("" ::: "memory");
}

TEST(ZSysStackBackTrace, FirstFramesAreTheCallers) {
    Outer();
    ASSERT_GE(gCount, 3);
    EXPECT_TRUE(Inside(gFrames[0], Inner));
    EXPECT_TRUE(Inside(gFrames[1], Outer));
    gCount = 0;
    ZSysStackBackTrace(gFrames, 1);
    EXPECT_EQ(0, gCount) << "never writes past max";
}

// Sends the signal to this thread by a bare system call, so the interrupted
// frame is this function's own.
__attribute__((noinline)) void RaiseHere(int sig) {
    long pid = getpid(), tid = gettid();
    long ret;
    asm volatile("syscall"
                 : "=a"(ret)
                 : "0"(234L), "D"(pid), "S"(tid), "d"(long(sig)) // tgkill
                 : "rcx", "r11", "memory");
}

__attribute__((noinline)) void CallsRaise() {
    RaiseHere(SIGUSR2);
    asm volatile("" ::: "memory");
}

void CaptureInHandler(int) {
    gCount = ZSysStackBackTrace(gFrames, 8);
}

// From a handler on an alternate stack the capture goes on into the stack
// the signal interrupted, even when that one lies lower. The alternate stack
// here is on the main thread's stack, above any other thread's.
TEST(ZSysStackBackTrace, CrossesFromTheSignalStack) {
    alignas(16) char altStack[64 * 1024];
    bool reachedCaller = false;
    std::thread([&] {
        char here;
        ASSERT_GT(uintptr_t(altStack), uintptr_t(&here));
        stack_t ss{altStack, 0, sizeof altStack};
        ASSERT_EQ(0, sigaltstack(&ss, nullptr));
        struct sigaction sa {
        }, previous{};
        sa.sa_handler = CaptureInHandler;
        sa.sa_flags = SA_ONSTACK;
        sigaction(SIGUSR2, &sa, &previous);
        gCount = 0;
        CallsRaise();
        sigaction(SIGUSR2, &previous, nullptr);
        stack_t off{nullptr, SS_DISABLE, 0};
        sigaltstack(&off, nullptr);
        for (int32_t i = 0; i < gCount; ++i)
            reachedCaller |= Inside(gFrames[i], CallsRaise);
    }).join();
    EXPECT_TRUE(reachedCaller) << gCount << " frames";
}

} // namespace
