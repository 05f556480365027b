// The process-wide state of the event loops: the live-loop list and the
// exit hooks, both under the global loop lock. Built by the network start
// table right after the runtime starts; the lock and the list live until the
// process ends, since a thread that was not joined may still post.
#pragma once

#include "ZEventLoop.h"

struct ZLoopRegistry {
    ZMutex lock;
    ZEventLoop* live;
    ZLoopExitHook hooks[ZEventLoop::kMaxExitHooks];
    int32_t hookCount;

    static void Link(ZEventLoop* loop);
    static void Unlink(ZEventLoop* loop);
    // Calls the hooks in registration order; the only thread left runs it.
    static void RunExitHooks();
};

// Defined with the start rows that build it.
extern ZLoopRegistry gZLoopRegistry;
