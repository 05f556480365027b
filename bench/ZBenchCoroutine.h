// Runs a benchmark body as one coroutine (256 KiB stack, as the network
// jobs get) on a fresh event loop, for code that must run inside one.
#pragma once

#include "ZEventLoop.h"
#include "ZScheduler.h"

#include <functional>

inline void ZBenchInCoroutine(const std::function<void(ZEventLoop*)>& body) {
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    struct Job {
        const std::function<void(ZEventLoop*)>* body;
        ZEventLoop* loop;
    } job{&body, &loop};
    scheduler.Spawn(
        [](void* arg) {
            auto* j = static_cast<Job*>(arg);
            (*j->body)(j->loop);
            j->loop->Stop();
        },
        &job, 256 * 1024);
    loop.Run();
}
