/*
 * Creates, counts and completes the heap record that a waiting coroutine and the worker share for
 * one lookup. Create gives it one reference and prepares the task that runs OnComplete. OnComplete
 * hands the answer to a coroutine that still waits and drops the worker's reference; the last
 * release frees the record.
 */
#include "ZResolveRequest.h"

#include "ZAlloc.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"

#include <cstring>
#include <new>

ZResolveRequest* ZResolveRequest::Create(const char* host, int32_t family, ZEventLoop* loop) {
    // Reads at most 256 bytes: a name of 255 passes, a longer one is refused rather than cut.
    size_t length = strnlen(host, ZResolver::kMaxHostLength + 1);
    if (length > size_t(ZResolver::kMaxHostLength)) return nullptr;
    void* memory = ZMalloc(sizeof(ZResolveRequest));
    if (!memory) return nullptr;
    auto* request = new (memory) ZResolveRequest();
    memcpy(request->host, host, length);
    request->host[length] = 0;
    request->count = 0;
    request->family = family;
    request->success = 0;
    request->loop = loop;
    request->result = nullptr;
    request->next = nullptr;
    request->refCount.store(1, std::memory_order_relaxed);
    request->abandoned.store(0, std::memory_order_relaxed);
    request->preparedWake = nullptr;
    request->completion = ZEventLoop::NewTask(OnComplete, request);
    if (!request->completion) {
        Release(request);
        return nullptr;
    }
    return request;
}

void ZResolveRequest::Release(ZResolveRequest* request) {
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (request->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ZEventLoop::FreeTask(request->completion);
    request->~ZResolveRequest();
    ZFree(request);
}

void ZResolveRequest::OnComplete(void* arg) {
    auto* request = static_cast<ZResolveRequest*>(arg);
    // If the claim fails, the result must not be touched: it lies on the coroutine's stack and may
    // be gone.
    if (ZAsyncWait::Claim(&request->wait)) {
        ZResolveResult* result = request->result;
        result->success = request->success;
        if (request->success) {
            int32_t n = request->count < result->capacity ? request->count : result->capacity;
            memcpy(result->output, request->results, sizeof(ZSocketAddress) * size_t(n));
            result->delivered = n;
        }
        // Set before the wake, because Resolve tells an answer from a time-out by it.
        result->completed = 1;
        ZAsyncWait::Wake(&request->wait);
    }
    Release(request); // the worker's reference
}
