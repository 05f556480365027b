// ZCoroutine: a function running on a fiber of its own, so that network
// code is written as straight-line blocking code. Resume switches into it;
// Suspend, called inside it, switches back to whoever resumed it. When the
// function returns the coroutine is done: it is never entered again and its
// completion callback runs once, on the resumer's side.
//
// The cancel binding (token and hooks) is installed by ZCancelScope; every
// wait of the network layer asks IsCancelled before and after it sleeps.
// A coroutine runs only on the thread that resumes it.
#pragma once

#include <cstdint>

#include "ZFiber.h"
#include "ZThreadLocals.h"

class ZScheduler;

using ZCoroutineFn = void (*)(void* arg);

struct ZCoroutine {
    static constexpr uint32_t kDefaultStack = 65536;

    ZCoroutineFn fn;
    void* arg;
    uint32_t stackSize;
    uint8_t done;
    uint8_t started;
    uint8_t startFailed;
    void* boundToken;
    bool (*isCancelledHook)(void* token);
    void (*releaseHook)(void* token);
    ZScheduler* scheduler;
    ZFiberContext* resumer; // the stack that resumed it last
    ZFiberContext* own;
    void (*onDone)(ZCoroutine* coroutine, void* user);
    void* onDoneUser;

    // Stack size 0 takes kDefaultStack.
    ZCoroutine(ZCoroutineFn fn, void* arg, uint32_t stackSize);
    // Releases the cancel binding and frees both contexts (and the stack).
    // Only for a coroutine that is done or was never started: a suspended
    // fiber is never deleted.
    ~ZCoroutine();
    ZCoroutine(const ZCoroutine&) = delete;
    ZCoroutine& operator=(const ZCoroutine&) = delete;

    // The coroutine running on this thread, or null.
    static inline ZCoroutine* Current();
    // Nothing for a done coroutine. The first resume makes its fiber; when
    // that fails the coroutine is marked start-failed and done and its body
    // never runs.
    static inline void Resume(ZCoroutine* coroutine);
    // Back to the resumer; nothing outside a coroutine.
    static inline void Suspend();
    // Start failed, or the bound token reports cancelled.
    static bool IsCancelled(const ZCoroutine* coroutine);
    // The stack of a coroutine that ran to its end, taken away from it (so
    // that another coroutine of the same stack size can run on it); null
    // when it has none.
    static ZFiberContext* TakeStack(ZCoroutine* finished);
    // Hands a taken stack to a coroutine not yet started: its first resume
    // starts over on that stack instead of mapping a new one.
    static void GiveStack(ZCoroutine* unstarted, ZFiberContext* stack);

private:
    // The first resume: makes the fiber, then switches in.
    static void Start(ZCoroutine* coroutine);
    static void SwitchIn(ZCoroutine* coroutine);
    // Runs the completion callback once.
    static void Finish(ZCoroutine* coroutine);
    static void FiberEntry(void* coroutine);
    static void RunBody(ZCoroutine* coroutine);
};

// Resume and Suspend are inline: together they are the cost of every wait.

inline ZCoroutine* ZCoroutine::Current() {
    return static_cast<ZCoroutine*>(ZThreadLocals::Current().currentCoroutine);
}

inline void ZCoroutine::SwitchIn(ZCoroutine* co) {
    void*& current = ZThreadLocals::Current().currentCoroutine;
    void* previous = current;
    current = co;
    ZFiber::Switch(co->resumer, co->own);
    ZThreadLocals::Current().currentCoroutine = previous;
}

inline void ZCoroutine::Resume(ZCoroutine* co) {
    if (!co || co->done) return;
    if (!co->started) {
        Start(co);
        return;
    }
    SwitchIn(co);
    if (co->done) Finish(co);
}

inline void ZCoroutine::Suspend() {
    if (ZCoroutine* co = Current()) ZFiber::Switch(co->own, co->resumer);
}
