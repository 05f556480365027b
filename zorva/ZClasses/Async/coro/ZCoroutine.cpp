#include "ZCoroutine.h"

#include "ZFiber.h"
#include "ZThreadLocals.h"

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

ZCoroutine* ZCoroutine::Current() {
    return static_cast<ZCoroutine*>(ZThreadLocals::Current().currentCoroutine);
}

void ZCoroutine::Resume(ZCoroutine* co) {
    if (!co || co->done) return;
    ZThreadLocals& tl = ZThreadLocals::Current();
    void* previous = tl.currentCoroutine;
    tl.currentCoroutine = co;
    if (!co->started) {
        co->started = 1;
        co->resumer = ZFiber::FromThread();
        co->own = co->resumer ? ZFiber::Create(FiberEntry, co, co->stackSize) : nullptr;
        if (!co->own) co->startFailed = co->done = 1;
    }
    if (!co->done) ZFiber::Switch(co->resumer, co->own);
    ZThreadLocals::Current().currentCoroutine = previous;
    if (co->done && co->onDone) {
        void (*callback)(ZCoroutine*, void*) = co->onDone;
        co->onDone = nullptr;
        callback(co, co->onDoneUser);
    }
}

void ZCoroutine::Suspend() {
    ZCoroutine* co = Current();
    if (!co) return;
    ZFiber::Switch(co->own, co->resumer);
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
