// The handlers' effect on the process: chaining, the core limit and the
// signal stacks. Each case runs in a child, since it changes signal state.
#include "CrashTestSupport.h"
#include "RZCrash.h"
#include "ZPath.h"
#include "ZTestSupport.h"
#include "ZThread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child that starts with the default actions (a sanitizer
// may have put its own in place) and returns its wait status; -1 when it
// hangs.
int InChild(const std::string& dataDir, int (*body)()) {
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
            signal(sig, SIG_DFL);
        ZPath::SetDataDirOverride(dataDir.c_str());
        _exit(body());
    }
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

void MarkAndExit(int) {
    _exit(42);
}

TEST(RZCrashSignals, ThePreviousActionRunsAfterTheReport) {
    crashtest::TempDir dir;
    int status = InChild(dir.path, []() -> int {
        signal(SIGABRT, MarkAndExit);
        RZCrash::Install("Ostrel", "Ostrel");
        abort();
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(42, WEXITSTATUS(status));
    std::string report = crashtest::ReadText(dir.path + "/Ostrel/crash_latest.log");
    EXPECT_NE(std::string::npos, report.find("Reason     : Fatal signal (SIGABRT)\n"));
}

// A second install must not take its own handler for the previous one (the
// re-raised signal would come straight back).
TEST(RZCrashSignals, RepeatedInstallStillEndsTheProcess) {
    crashtest::TempDir dir;
    int status = InChild(dir.path, []() -> int {
        RZCrash::Install("Ostrel", "Ostrel");
        RZCrash::Install("Ostrel", "Ostrel");
        raise(SIGFPE);
        return 0;
    });
    ASSERT_NE(-1, status) << "hung";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGFPE, WTERMSIG(status));
}

int CoreLimitIsZero() {
    rlimit before{};
    getrlimit(RLIMIT_CORE, &before);
    RZCrash::Install("Ostrel", "Ostrel");
    rlimit after{};
    getrlimit(RLIMIT_CORE, &after);
    return after.rlim_cur == 0 && after.rlim_max == before.rlim_max ? 0 : 1;
}

TEST(RZCrashSignals, InstallTurnsCoreFilesOff) {
    crashtest::TempDir dir;
    EXPECT_EQ(0, InChild(dir.path, CoreLimitIsZero));
}

bool HasSignalStack() {
    stack_t ss{};
    return sigaltstack(nullptr, &ss) == 0 && !(ss.ss_flags & SS_DISABLE) && ss.ss_size >= 64 * 1024;
}

int64_t ReportSignalStack(void*) {
    return HasSignalStack() ? 1 : 0;
}

int64_t StackOfThread() {
    uint32_t id = 0;
    int64_t result = -1;
    if (!ZThread::Start(ReportSignalStack, nullptr, &id) || !ZThread::Join(id, 5000, &result))
        return -1;
    return result;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kThreadsHaveNone = false; // the sanitizer gives every thread one
#else
constexpr bool kThreadsHaveNone = true;
#endif

int SignalStacks() {
    // Until the reporter is installed, threads get none of their own.
    stack_t off{nullptr, SS_DISABLE, 0};
    sigaltstack(&off, nullptr);
    if (kThreadsHaveNone && StackOfThread() != 0) return 1;
    RZCrash::Install("Ostrel", "Ostrel");
    if (!HasSignalStack()) return 2;
    if (StackOfThread() != 1) return 3;
    return 0;
}

TEST(RZCrashSignals, MainThreadAndEveryZThreadGetASignalStack) {
    crashtest::TempDir dir;
    int status = InChild(dir.path, SignalStacks);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
