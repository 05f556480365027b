// A loop and scheduler for the network tests: runs bodies as coroutines
// until they all return, with a watchdog that ends a hung run (and fails
// the test) instead of hanging it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ZEventLoop.h"
#include "ZScheduler.h"

namespace ztest {

class NetLoop {
public:
    NetLoop() : m_scheduler(&m_loop) {}

    // Spawns each body as a coroutine and runs the loop until every one
    // has returned; false (and a test failure) when limitMs passes first.
    bool Run(std::function<void()> body, uint32_t limitMs = 30000);
    bool RunAll(std::initializer_list<std::function<void()>> bodies, uint32_t limitMs = 30000);
    bool RunAll(const std::vector<std::function<void()>>& bodies, uint32_t limitMs = 30000);

    ZEventLoop* Loop() { return &m_loop; }

private:
    static void Entry(void* job);
    static void Watchdog(void* self);

    ZEventLoop m_loop;
    ZScheduler m_scheduler;
    int32_t m_running = 0;
    bool m_expired = false;
};

// Suspends the calling coroutine for ms on its loop (a plain timer wait).
void SleepOnLoop(ZEventLoop* loop, uint32_t ms);
// Milliseconds on the monotonic clock.
int64_t NowMs();
// Open descriptors of this process.
int32_t OpenFdCount();

} // namespace ztest
