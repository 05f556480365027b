// A blocking "wait until readable" built on the wait protocol, as the
// network layer builds its operations: what the wait tests drive.
#pragma once

#include <cstdint>

#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZPoller.h"

namespace ztest {

// Outcomes besides the ready bits.
constexpr int32_t kWaitTimedOut = -2;
constexpr int32_t kWaitCancelled = -3;
constexpr int32_t kWaitNotInCoroutine = -10;
constexpr int32_t kWaitSetupFailed = -31;

struct WaitHooks {
    // Runs on the coroutine after the watch is installed, before sleeping:
    // the place where a completion or cancellation "during set-up" lands.
    void (*duringSetUp)(ZAsyncWait* wait, void* user) = nullptr;
    void* user = nullptr;
    bool slept = false;    // whether the coroutine really suspended
    int32_t claimedBy = 0; // the winner's record: ready bits, or 0 for a cancellation
};

inline void OnReadable(int32_t, int32_t ready, void* user) {
    auto* wait = static_cast<ZAsyncWait*>(user);
    if (!ZAsyncWait::Claim(wait)) return;
    wait->result = ready;
    ZAsyncWait::Wake(wait);
}

// Ready bits, or one of the outcomes above.
inline int32_t WaitReadable(ZEventLoop* loop, int fd, uint32_t timeoutMs,
                            WaitHooks* hooks = nullptr) {
    ZAsyncWait wait;
    ZLoopTask* prepared = nullptr;
    switch (ZAsyncWait::Begin(&wait, loop, &prepared)) {
    case ZAsyncWait::kStarted:
        break;
    case ZAsyncWait::kNotInCoroutine:
        return kWaitNotInCoroutine;
    case ZAsyncWait::kCancelled:
        return kWaitCancelled;
    case ZAsyncWait::kSetupFailed:
        return kWaitSetupFailed;
    }
    if (!loop->AddWatch(fd, kZInterestRead, OnReadable, &wait)) {
        ZAsyncWait::End(&wait, nullptr, false);
        return kWaitSetupFailed;
    }
    if (hooks && hooks->duringSetUp) hooks->duringSetUp(&wait, hooks->user);
    if (!wait.done && timeoutMs > 0 && !ZAsyncWait::ArmTimeout(&wait, timeoutMs)) {
        loop->RemoveWatch(fd);
        ZAsyncWait::End(&wait, nullptr, false);
        return kWaitSetupFailed;
    }
    int32_t doneBefore = wait.done.load();
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&wait, &node);
    if (hooks) hooks->slept = !doneBefore;
    ZAsyncWait::End(&wait, &node, linked);
    loop->RemoveWatch(fd);
    if (hooks) hooks->claimedBy = wait.result;
    if (ZCoroutine::IsCancelled(ZCoroutine::Current())) return kWaitCancelled;
    if (wait.result == ZAsyncWait::kTimedOut) return kWaitTimedOut;
    return wait.result;
}

} // namespace ztest
