// The live-loop list and the exit hooks, under the global loop lock.
#include "ZLoopRegistry.h"

#include "ZWakeupPair.h"

void ZLoopRegistry::Link(ZEventLoop* loop) {
    ZMutexLock guard(&gZLoopRegistry.lock);
    loop->m_next = gZLoopRegistry.live;
    gZLoopRegistry.live = loop;
}

void ZLoopRegistry::Unlink(ZEventLoop* loop) {
    ZMutexLock guard(&gZLoopRegistry.lock);
    for (ZEventLoop** link = &gZLoopRegistry.live; *link; link = &(*link)->m_next) {
        if (*link != loop) continue;
        *link = loop->m_next;
        loop->m_next = nullptr;
        return;
    }
}

bool ZEventLoop::PostTaskIfAlive(ZEventLoop* loop, ZLoopTask* task) {
    if (!loop || !task) return false;
    // Held across PostTask, so the destructor cannot get past Unlink while the task is being
    // queued. Until a match is found, loop is only compared and not dereferenced, so it may name a
    // loop already destroyed.
    ZMutexLock guard(&gZLoopRegistry.lock);
    for (ZEventLoop* live = gZLoopRegistry.live; live; live = live->m_next) {
        if (live != loop) continue;
        PostTask(loop, task);
        return true;
    }
    return false;
}

void ZEventLoop::AddExitHook(ZLoopExitHook hook) {
    if (!hook) return;
    ZMutexLock guard(&gZLoopRegistry.lock);
    for (int32_t i = 0; i < gZLoopRegistry.hookCount; ++i)
        if (gZLoopRegistry.hooks[i] == hook) return;
    if (gZLoopRegistry.hookCount < kMaxExitHooks)
        gZLoopRegistry.hooks[gZLoopRegistry.hookCount++] = hook;
}

void ZLoopRegistry::RunExitHooks() {
    // Takes no lock here, so a hook may call functions that do. The count is read again on each
    // pass, so a hook added by a running hook is called too.
    for (int32_t i = 0; i < gZLoopRegistry.hookCount; ++i)
        gZLoopRegistry.hooks[i]();
}
