/*
 * Puts a coroutine to sleep on a wait record on its own stack and has another coroutine, a timer,
 * a cancellation or a queued task end that sleep. Whoever claims the record first posts the one
 * resume; later callers find it claimed and do nothing. Each path that began a wait must end it
 * before the function returns, as the record goes away with the stack frame.
 */
#include "ZHttp2Wait.h"

#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZHttp2Request.h"
#include "ZNetResultCode.h"

int32_t ZHttp2Sleep(ZEventLoop* loop, ZHttp2Waiter* waiter, const ZNetDeadline& deadline) {
    uint32_t waitMs = 0;
    // A deadline already passed is reported without sleeping.
    if (!deadline.NextWait(&waitMs)) return kZNetResultTimedOut;
    ZAsyncWait wait;
    ZLoopTask* prepared = nullptr;
    if (ZAsyncWait::Begin(&wait, loop, &prepared) != ZAsyncWait::kStarted)
        return kZNetResultCouldNotConnect;
    // With waitMs 0 no timer is armed, and only a wake-up or a cancellation ends the sleep.
    if (waitMs > 0 && !ZAsyncWait::ArmTimeout(&wait, waitMs)) {
        ZAsyncWait::End(&wait, nullptr, false);
        return kZNetResultCouldNotConnect;
    }
    // Published only once the wait is fully set up, because from here ZHttp2Wake may claim it.
    waiter->wait = &wait;
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&wait, &node);
    ZAsyncWait::End(&wait, &node, linked);
    // The record is about to leave scope, so a later ZHttp2Wake must find null.
    waiter->wait = nullptr;
    // Cancellation is tested first, so it wins even when a wake-up or the timer ended the sleep.
    if (ZCoroutine::IsCancelled(ZCoroutine::Current())) return kZNetResultCouldNotConnect;
    return wait.result == ZAsyncWait::kTimedOut ? kZNetResultTimedOut : kZNetResultOk;
}

namespace {

// Posted before the coroutine sleeps, so it runs before any cancellation's
// wake-up task and finds the wait unclaimed unless that one came first.
void EndYield(void* wait) {
    auto* w = static_cast<ZAsyncWait*>(wait);
    if (ZAsyncWait::Claim(w)) ZAsyncWait::Wake(w);
}

} // namespace

void ZHttp2Yield(ZEventLoop* loop) {
    ZAsyncWait wait;
    ZLoopTask* prepared = nullptr;
    if (ZAsyncWait::Begin(&wait, loop, &prepared) != ZAsyncWait::kStarted) return;
    ZLoopTask* resume = ZEventLoop::NewTask(EndYield, &wait);
    // Without a task nothing would resume the coroutine, so it goes on without yielding.
    if (!resume) {
        ZAsyncWait::End(&wait, nullptr, false);
        return;
    }
    ZEventLoop::PostTask(loop, resume);
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&wait, &node);
    ZAsyncWait::End(&wait, &node, linked);
}

void ZHttp2Wake(ZHttp2Waiter* waiter) {
    ZAsyncWait* wait = waiter->wait;
    if (!wait || !ZAsyncWait::Claim(wait)) return;
    // The task prepared for a cancellation serves when there is one.
    ZLoopTask* task = wait->preparedSlot ? *wait->preparedSlot : nullptr;
    // The slot is emptied before posting, so the task cannot be used a second time.
    if (task) {
        *wait->preparedSlot = nullptr;
        ZEventLoop::PostTask(wait->loop, task);
    } else {
        ZEventLoop::Post(wait->loop, ZAsyncWait::ResumeTask, wait);
    }
}
