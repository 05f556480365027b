// Local time in a fork child while another thread converts local times: the
// child must not inherit the C library's time-zone lock held by a thread it
// does not have.
// Not a *Threads suite: ThreadSanitizer does not support fork with threads.
#include "ZSysLocalTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ZSysLocalTimeFork, ChildConvertsWhileAnotherThreadDoes) {
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        ZSysLocalNow now;
        // knownSecond -1 forces the conversion on every call.
        while (!stop)
            ZSysLocalTimeNow(&now, -1);
    });
    bool allOk = true;
    for (int i = 0; i < 200 && allOk; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            ZSysLocalNow now;
            ZSysLocalTimeNow(&now, -1);
            _exit(now.hour >= 0 && now.hour < 24 ? 0 : 1);
        }
        int status = -1;
        for (int waited = 0; waited < 1000; ++waited) { // a deadlock, not a slow machine
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            usleep(10000);
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            allOk = false;
        }
    }
    stop = true;
    busy.join();
    EXPECT_TRUE(allOk);
}

} // namespace
