// ZAsyncWait: the record on a waiting coroutine's stack through which one
// completion source wakes it exactly once. Every source (the I/O callback,
// a time-out timer, the close of the object, a cancellation from another
// thread) first claims the wait with a compare-and-swap of `done`; only the
// winner records its outcome and wakes the coroutine.
//
// The wait protocol every blocking operation follows:
//
//   ZAsyncWait wait;
//   ZLoopTask* prepared = nullptr;
//   if (ZAsyncWait::Begin(&wait, loop, &prepared) != ZAsyncWait::kStarted) fail;
//   install the completion callbacks on the object and start it
//       (a source calls Claim, records its result, then Wake);
//   if (!wait.done && timeout > 0 && !ZAsyncWait::ArmTimeout(&wait, timeout)) fail;
//   ZCancelCallback node{};
//   bool linked = ZAsyncWait::Sleep(&wait, &node);
//   ZAsyncWait::End(&wait, &node, linked);
//   remove the callbacks, then decide: cancelled (ZCoroutine::IsCancelled),
//   timed out (result kTimedOut), closed, or the completion's result, in
//   the order the operation states.
//
// A source that completes while the operation is still being set up (on
// the coroutine itself) only records its result: Wake does not switch into
// the running coroutine, and Sleep does not suspend a claimed wait.
#pragma once

#include <atomic>
#include <cstdint>

class ZEventLoop;
class ZScheduler;
struct ZCancelCallback;
struct ZCoroutine;
struct ZLoopTask;

struct ZAsyncWait {
    // Results Begin gives.
    enum Start : int32_t {
        kStarted = 0,
        kNotInCoroutine = 1, // blocking operations fail at once outside coroutines
        kCancelled = 2,      // the coroutine is cancelled already
        kSetupFailed = 3,    // the cancellable wait could not prepare its wake-up
    };
    // The result a time-out records (the network layer's timed-out error).
    static constexpr int32_t kTimedOut = -2;

    ZCoroutine* coroutine = nullptr;
    ZScheduler* scheduler = nullptr;
    ZEventLoop* loop = nullptr;
    uint64_t timerId = 0; // 0 when no timer is armed or it fired
    std::atomic<int32_t> done{0};
    uint8_t closed = 0;
    int32_t result = 0;
    ZLoopTask** preparedSlot = nullptr;

    // Records the current coroutine and scheduler and the loop, and, when a
    // cancel token is bound, prepares the wake-up task into *slot so that
    // the cancelling thread never allocates.
    static Start Begin(ZAsyncWait* wait, ZEventLoop* loop, ZLoopTask** slot);
    // True for the one source that wins the wait.
    static bool Claim(ZAsyncWait* wait);
    // For a source on the loop's thread that has claimed the wait: resumes
    // the coroutine unless it is the one running or is done.
    static void Wake(ZAsyncWait* wait);
    // A timer that claims the wait with kTimedOut; false when it cannot be
    // armed (the operation then fails).
    static bool ArmTimeout(ZAsyncWait* wait, uint32_t timeoutMs);
    // Registers the cancel wake-up and suspends, unless a source has
    // claimed the wait already. True when the node was linked and must be
    // removed in End.
    static bool Sleep(ZAsyncWait* wait, ZCancelCallback* node);
    // After waking: removes the cancel node (waiting while it runs
    // elsewhere), cancels a timer that did not fire, frees an unused
    // prepared task.
    static void End(ZAsyncWait* wait, ZCancelCallback* node, bool linked);

    // Links a cancel wake-up into the coroutine's bound token; false when
    // no token is bound or it is cancelled already (the wake-up then ran at
    // once on this thread and nothing needs removing).
    static bool RegisterCancel(ZAsyncWait* wait, ZCoroutine* coroutine, ZCancelCallback* node);
    // The cancel callback: on the cancelling thread, claims the wait and
    // hands the prepared task (or a new one) to the loop.
    static void CancelWake(void* wait);
    // The loop task that resumes a coroutine woken by a cancellation.
    static void ResumeTask(void* wait);
};
