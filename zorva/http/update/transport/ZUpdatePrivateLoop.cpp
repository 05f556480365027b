#include "ZUpdatePrivateLoop.h"

#include "ZEventLoop.h"
#include "ZScheduler.h"

namespace {

struct LoopStart {
    ZUpdateLoopBody body;
    void* arg;
    ZEventLoop* loop;
    bool ran;
};

void Entry(void* raw) {
    LoopStart* start = static_cast<LoopStart*>(raw);
    start->ran = true;
    start->body(start->loop, start->arg);
    start->loop->Stop();
}

// Queued after the start task: a coroutine whose fiber could not be made
// never runs, so nothing else would stop the loop.
void StopIfNotStarted(void* raw) {
    LoopStart* start = static_cast<LoopStart*>(raw);
    if (!start->ran) start->loop->Stop();
}

} // namespace

bool ZUpdateRunOnPrivateLoop(ZUpdateLoopBody body, void* arg) {
    ZEventLoop loop;
    LoopStart start = {body, arg, &loop, false};
    {
        ZScheduler scheduler(&loop);
        if (!scheduler.Spawn(Entry, &start, kZUpdateStackSize)) return false;
        ZEventLoop::Post(&loop, StopIfNotStarted, &start);
        loop.Run();
    }
    return start.ran;
}
