/*
 * Takes one coroutine through one blocking wait: Begin fills the record, Sleep links the cancel
 * callback and suspends, and End undoes the set-up after the wake-up. A timer resumes the
 * coroutine directly on the loop, while a cancellation, which may come from another thread, goes
 * through a task posted to the loop. Whichever source moves `done` from 0 to 1 first does the
 * waking.
 */
#include "ZAsyncWait.h"

#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"

namespace {

// The hook pointer serves as a type tag: the cast holds only for a binding that carries
// ZCancelToken's own hook. The result can be null even then, since a scope with a null token
// installs the same hook.
ZCancelToken* BoundToken(const ZCoroutine* co) {
    if (!co || co->isCancelledHook != ZCancelToken::IsCancelledHook) return nullptr;
    return static_cast<ZCancelToken*>(co->boundToken);
}

void ResumeWithScheduler(ZAsyncWait* wait) {
    ZScheduler* previous = ZScheduler::SetCurrent(wait->scheduler);
    // The record lives on the coroutine's stack and may be gone when Resume returns, so `wait`
    // must not be read after this.
    if (!wait->coroutine->done) ZCoroutine::Resume(wait->coroutine);
    ZScheduler::SetCurrent(previous);
}

void TimeoutFired(void* user) {
    auto* wait = static_cast<ZAsyncWait*>(user);
    wait->timerId = 0; // the loop has released the record already
    if (!ZAsyncWait::Claim(wait)) return;
    wait->result = ZAsyncWait::kTimedOut;
    ZAsyncWait::Wake(wait);
}

} // namespace

ZAsyncWait::Start ZAsyncWait::Begin(ZAsyncWait* wait, ZEventLoop* loop, ZLoopTask** slot) {
    ZCoroutine* co = ZCoroutine::Current();
    if (!co) return kNotInCoroutine;
    if (ZCoroutine::IsCancelled(co)) return kCancelled;
    wait->coroutine = co;
    wait->scheduler = ZScheduler::Current();
    wait->loop = loop;
    wait->timerId = 0;
    wait->done.store(0, std::memory_order_relaxed);
    wait->closed = 0;
    wait->preparedSlot = slot;
    if (slot) *slot = nullptr;
    if (!BoundToken(co)) return kStarted;
    // With a token bound, a null loop or slot ends as kSetupFailed, just like a failed allocation.
    ZLoopTask* task = loop && slot ? ZEventLoop::NewTask(ResumeTask, wait) : nullptr;
    if (!task) return kSetupFailed;
    *slot = task;
    return kStarted;
}

bool ZAsyncWait::Claim(ZAsyncWait* wait) {
    int32_t expected = 0;
    return wait->done.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

void ZAsyncWait::Wake(ZAsyncWait* wait) {
    if (ZCoroutine::Current() == wait->coroutine) return; // completed during set-up
    ResumeWithScheduler(wait);
}

bool ZAsyncWait::ArmTimeout(ZAsyncWait* wait, uint32_t timeoutMs) {
    if (!wait->loop) return false;
    wait->timerId = wait->loop->AddTimer(timeoutMs, TimeoutFired, wait);
    return wait->timerId != 0;
}

bool ZAsyncWait::Sleep(ZAsyncWait* wait, ZCancelCallback* node) {
    if (wait->done.load(std::memory_order_acquire)) return false;
    // If the token is cancelled by now, CancelWake only posts a task, so suspending next is still
    // right: the loop resumes the coroutine later.
    bool linked = RegisterCancel(wait, wait->coroutine, node);
    ZCoroutine::Suspend();
    return linked;
}

void ZAsyncWait::End(ZAsyncWait* wait, ZCancelCallback* node, bool linked) {
    // This must come first: once the callback can no longer run, the slot below is not being
    // emptied by a cancelling thread.
    if (linked) ZCancelToken::RemoveCallback(BoundToken(wait->coroutine), node);
    if (wait->timerId) {
        wait->loop->CancelTimer(wait->timerId);
        wait->timerId = 0;
    }
    if (wait->preparedSlot && *wait->preparedSlot) {
        ZEventLoop::FreeTask(*wait->preparedSlot);
        *wait->preparedSlot = nullptr;
    }
}

bool ZAsyncWait::RegisterCancel(ZAsyncWait* wait, ZCoroutine* co, ZCancelCallback* node) {
    ZCancelToken* token = BoundToken(co);
    if (!wait || !node || !token) return false;
    *node = ZCancelCallback{CancelWake, wait, nullptr, nullptr};
    return ZCancelToken::AddCallback(token, node);
}

void ZAsyncWait::CancelWake(void* user) {
    auto* wait = static_cast<ZAsyncWait*>(user);
    if (!wait->loop || !Claim(wait)) return;
    if (ZLoopTask** slot = wait->preparedSlot) {
        // The slot is emptied before posting because End frees whatever it still finds there, and
        // the loop owns the task from then on.
        ZLoopTask* task = *slot;
        *slot = nullptr;
        ZEventLoop::PostTask(wait->loop, task);
    } else {
        ZEventLoop::Post(wait->loop, ResumeTask, wait);
    }
}

void ZAsyncWait::ResumeTask(void* user) {
    auto* wait = static_cast<ZAsyncWait*>(user);
    if (wait->timerId) {
        wait->loop->CancelTimer(wait->timerId);
        wait->timerId = 0;
    }
    ResumeWithScheduler(wait);
}
