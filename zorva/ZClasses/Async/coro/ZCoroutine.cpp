/*
 * Runs a function on its own fiber and reports its end to the resumer. Start makes the two
 * contexts and switches in; RunBody marks the coroutine done and leaves the fiber for good, after
 * which Finish runs on the resumer's stack.
 */
#include "ZCoroutine.h"

ZCoroutine::ZCoroutine(ZCoroutineFn function, void* argument, uint32_t stack)
    : fn(function), arg(argument), stackSize(stack ? stack : kDefaultStack), done(0), started(0),
      startFailed(0), boundToken(nullptr), isCancelledHook(nullptr), releaseHook(nullptr),
      scheduler(nullptr), resumer(nullptr), own(nullptr), onDone(nullptr), onDoneUser(nullptr) {}

ZCoroutine::~ZCoroutine() {
    if (boundToken && releaseHook) releaseHook(boundToken);
    boundToken = nullptr;
    ZFiber::Free(own);
    ZFiber::Free(resumer);
}

void ZCoroutine::Start(ZCoroutine* co) {
    co->started = 1;
    co->resumer = ZFiber::FromThread();
    ZFiberContext* given = co->own;
    // A given stack is renewed rather than mapped anew. If no fiber results, `own` no longer
    // points at the given stack, so it is freed separately below.
    co->own = !co->resumer ? nullptr
              : given      ? ZFiber::Renew(given, FiberEntry, co)
                           : ZFiber::Create(FiberEntry, co, co->stackSize);
    if (!co->own) ZFiber::Free(given);
    if (!co->own)
        co->startFailed = co->done = 1;
    else
        SwitchIn(co);
    if (co->done) Finish(co);
}

ZFiberContext* ZCoroutine::TakeStack(ZCoroutine* co) {
    if (!co->done || co->startFailed) return nullptr;
    ZFiberContext* stack = co->own;
    co->own = nullptr;
    return stack;
}

void ZCoroutine::GiveStack(ZCoroutine* co, ZFiberContext* stack) {
    // Ownership passes in every case: a stack that cannot be used is freed here, not left to the
    // caller.
    if (co->started || co->own) return ZFiber::Free(stack);
    co->own = stack;
}

void ZCoroutine::Finish(ZCoroutine* co) {
    if (!co->onDone) return;
    void (*callback)(ZCoroutine*, void*) = co->onDone;
    // Cleared before the call so that it cannot run twice; the callback may delete the coroutine,
    // so nothing touches `co` afterwards.
    co->onDone = nullptr;
    callback(co, co->onDoneUser);
}

bool ZCoroutine::IsCancelled(const ZCoroutine* co) {
    if (!co) return false;
    if (co->startFailed) return true;
    return co->isCancelledHook && co->isCancelledHook(co->boundToken);
}

void ZCoroutine::FiberEntry(void* co) {
    RunBody(static_cast<ZCoroutine*>(co));
}

void ZCoroutine::RunBody(ZCoroutine* co) {
    co->fn(co->arg);
    co->done = 1;
    for (;;)
        ZFiber::Exit(co->own, co->resumer);
}
