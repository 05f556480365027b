// One queued lookup, shared by the requesting coroutine and the worker
// thread through its reference count: 1 at creation, 2 once queued. The
// worker touches it only between taking it from the queue and posting its
// completion task; the requesting loop only in its own tasks and timers.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZAsyncWait.h"
#include "ZResolver.h"

struct ZLoopTask;

struct ZResolveRequest {
    char host[ZResolver::kMaxHostLength + 1];
    ZSocketAddress results[ZResolver::kMaxAddresses];
    int32_t count;
    int32_t family;
    uint8_t success;
    ZEventLoop* loop;
    ZResolveResult* result; // claimed wait only
    ZResolveRequest* next;
    std::atomic<int32_t> refCount;
    // Set by a caller that stopped waiting (time-out, cancellation): the
    // worker then drops the answer instead of posting it to a loop that
    // may be torn down before it runs the task.
    std::atomic<uint8_t> abandoned;
    ZAsyncWait wait;
    ZLoopTask* preparedWake; // the cancel wake-up's task
    ZLoopTask* completion;   // posted by the worker to the loop

    // Null without memory or for a host over kMaxHostLength bytes.
    static ZResolveRequest* Create(const char* host, int32_t family, ZEventLoop* loop);
    // Drops one reference; the last frees the request and its unposted task.
    static void Release(ZResolveRequest* request);
    // The completion task on the requesting loop.
    static void OnComplete(void* request);
};
