// The thread registry across fork: not a *Threads suite, as ThreadSanitizer
// does not support fork with threads.
#include "ZThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int64_t ChildSleeper(void* arg) {
    ZThread::Sleep(uint32_t(reinterpret_cast<intptr_t>(arg)));
    return 42;
}

// Registering the main thread works only on an empty registry, and only
// once; a clear keeps the records of threads that still run.
TEST(ZThreadRegistry, RegisterMainAndClearInChild) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ZThread::ClearRegistry();
        bool ok = ZThread::RegisterMain() && !ZThread::RegisterMain();
        uint32_t id = 0;
        ok = ok && ZThread::Start(ChildSleeper, reinterpret_cast<void*>(100), &id);
        ZThread::Detach(id);
        ZThread::ClearRegistry(); // the sleeper still runs and ends later
        // The sleeper needs 100 ms; a loaded machine may take much longer.
        int64_t code = 0;
        bool ended = false;
        for (int waited = 0; waited < 10000 && !ended; waited += 20) {
            ZThread::Sleep(20);
            ended = ZThread::ExitCode(id, &code);
        }
        ok = ok && ended && code == 42;
        ZThread::ShutdownRegistry();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

namespace {

int64_t BlockUntilReleased(void* arg) {
    auto* release = static_cast<std::atomic<bool>*>(arg);
    while (!release->load())
        ZThread::Sleep(5);
    return 0;
}

// Threads that were running in the parent do not exist in a forked child:
// the child's registry must not wait for them or keep them as running.
TEST(ZThreadRegistry, ForkedChildSeesOtherThreadsAsEnded) {
    std::atomic<bool> release{false};
    uint32_t id = 0;
    ASSERT_TRUE(ZThread::Start(BlockUntilReleased, &release, &id));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = ZThread::Join(id, 0) == false; // no handle to join in the child
        ZThread::ClearRegistry();
        ok = ok && ZThread::RegisterMain();
        ZThread::ShutdownRegistry();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    release = true;
    EXPECT_TRUE(ZThread::Join(id, 5000));
}

} // namespace
