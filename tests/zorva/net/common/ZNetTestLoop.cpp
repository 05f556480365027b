/*
 * Runs test bodies as coroutines on one event loop and reports whether all of them finished in
 * time. RunAll counts the bodies, spawns them and blocks in the loop. The loop stops either when
 * Entry sees the last body return or when the watchdog timer fires first, and the expired flag
 * tells the two apart.
 */
#include "ZNetTestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <vector>

#include "ZAsyncSleep.h"
#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"

namespace ztest {

namespace {

struct Job {
    std::function<void()> body;
    int32_t* running;
    ZEventLoop* loop;
};

} // namespace

void NetLoop::Entry(void* arg) {
    auto* job = static_cast<Job*>(arg);
    job->body();
    if (--*job->running == 0) job->loop->Stop();
}

void NetLoop::Watchdog(void* arg) {
    auto* self = static_cast<NetLoop*>(arg);
    self->m_expired = true;
    self->m_loop.Stop();
}

bool NetLoop::Run(std::function<void()> body, uint32_t limitMs) {
    return RunAll({std::move(body)}, limitMs);
}

bool NetLoop::RunAll(std::initializer_list<std::function<void()>> bodies, uint32_t limitMs) {
    return RunAll(std::vector<std::function<void()>>(bodies), limitMs);
}

bool NetLoop::RunAll(const std::vector<std::function<void()>>& bodies, uint32_t limitMs) {
    std::vector<Job> jobs;
    // Each coroutine gets a pointer into this vector, so it is filled completely before the first
    // spawn and must not grow afterwards.
    jobs.reserve(bodies.size());
    for (const auto& body : bodies)
        jobs.push_back(Job{body, &m_running, &m_loop});
    m_expired = false;
    // Set before any spawn, so the count reaches zero only after the last body.
    m_running = int32_t(jobs.size());
    for (Job& job : jobs)
        if (!m_scheduler.Spawn(Entry, &job, 256 * 1024)) return false;
    uint64_t watchdog = m_loop.AddTimer(limitMs, Watchdog, this);
    m_loop.Run();
    // The timer points at this object and must not fire in a later run.
    m_loop.CancelTimer(watchdog);
    EXPECT_FALSE(m_expired) << "coroutines still running after " << limitMs << " ms";
    return !m_expired;
}

void SleepOnLoop(ZEventLoop* loop, uint32_t ms) {
    ZAsyncSleep(loop, ms);
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t OpenFdCount() {
    int32_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n - 1; // the folder's own descriptor
}

} // namespace ztest
