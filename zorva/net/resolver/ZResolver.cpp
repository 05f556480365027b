/*
 * Answers from a literal or the cache if it can, otherwise queues a request and puts the coroutine
 * to sleep. The result is on the coroutine's stack and the request on the heap, because the worker
 * may still use the request after the wait has ended.
 */
#include "ZResolver.h"

#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZResolveRequest.h"
#include "ZResolverService.h"

int32_t ZResolver::Resolve(const char* host, ZSocketAddress* out, int32_t capacity, int32_t family,
                           uint32_t timeoutMs) {
    ZCoroutine* co = ZCoroutine::Current();
    if (!co || !host || !out || capacity <= 0 || !m_loop || ZCoroutine::IsCancelled(co)) return 0;
    int32_t count = 0;
    // Can be an answer of 0, for a literal of the other family; nothing is queued then.
    if (ZResolverService::LookupFast(host, family, out, capacity, &count)) return count;
    ZResolverService* service = ZResolverService::Instance();
    ZResolveRequest* request = service ? ZResolveRequest::Create(host, family, m_loop) : nullptr;
    if (!request) return 0;
    ZResolveResult result{co, out, capacity, 0, 0, 0};
    request->result = &result;
    if (ZAsyncWait::Begin(&request->wait, m_loop, &request->preparedWake) != ZAsyncWait::kStarted) {
        ZResolveRequest::Release(request);
        return 0;
    }
    if (timeoutMs > 0 && !ZAsyncWait::ArmTimeout(&request->wait, timeoutMs)) {
        ZAsyncWait::End(&request->wait, nullptr, false);
        ZResolveRequest::Release(request);
        return 0;
    }
    // One reference for this coroutine and one for the worker, set before queuing because the
    // worker may finish at any time after that.
    request->refCount.store(2, std::memory_order_relaxed);
    if (!service->Enqueue(request)) {
        ZAsyncWait::End(&request->wait, nullptr, false);
        // The worker never got its reference, so the count returns to 1 and the release frees the
        // request.
        request->refCount.store(1, std::memory_order_relaxed);
        ZResolveRequest::Release(request);
        return 0;
    }
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&request->wait, &node);
    ZAsyncWait::End(&request->wait, &node, linked);
    // A cancelled coroutine gets 0 even if an answer arrived.
    bool answered = !ZCoroutine::IsCancelled(co) && result.completed && result.success;
    if (!result.completed) request->abandoned.store(1, std::memory_order_release);
    ZResolveRequest::Release(request);
    return answered ? result.delivered : 0;
}
