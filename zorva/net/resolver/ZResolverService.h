// ZResolverService: the one process-wide resolver. A worker thread runs the
// blocking lookups in request order and posts each answer to the loop of
// the coroutine that asked (dropped when that loop is gone). Answers are
// cached for 60 s (64 names, 16 addresses each, all families).
//
// Created on first use and started by the first queued request; stopped at
// process exit (an exit hook of the loops and a row of the network start
// table both call Shutdown; the second call does nothing).
//
// Lock order: the queue mutex and the cache mutex are never held together;
// no resolver lock is held while posting to a loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZMutex.h"
#include "ZResolver.h"

struct ZResolveRequest;

struct ZResolverCacheEntry {
    char host[ZResolver::kMaxHostLength + 1];
    ZSocketAddress addresses[ZResolver::kMaxAddresses];
    int32_t count;
    uint64_t expiry; // monotonic ms; 0 for an entry never filled
};

class ZResolverService {
public:
    static constexpr int32_t kCacheEntries = 64;
    static constexpr uint64_t kCacheTtlMs = 60000;
    static constexpr int32_t kIdleWaitMs = 5000;
    static constexpr int32_t kJoinWaitMs = 2000;

    // The service, created on first use; null without memory.
    static ZResolverService* Instance();
    // Stops the worker (waiting at most kJoinWaitMs) and frees the service.
    // A worker still inside a lookup then is left to the process end with
    // everything it uses. Later calls do nothing.
    static void Shutdown();

    // Answers from the caller's thread when possible: an IP literal (none
    // when the filter asks for the other family) or a live cache entry with
    // addresses of the filter's family. True when answered; *count is then
    // the number written.
    static bool LookupFast(const char* host, int32_t family, ZSocketAddress* out, int32_t capacity,
                           int32_t* count);

    // Queues a request holding the worker's reference, starting the worker
    // first if needed; false when it cannot be started.
    bool Enqueue(ZResolveRequest* request);

    // Whether the service exists (tests and diagnostics).
    static bool IsAlive();

private:
    ZResolverService();
    ~ZResolverService() = default;

    static int64_t WorkerMain(void* service);
    ZResolveRequest* TakeNext(); // null once stop is requested on an empty queue
    void LookupBlocking(ZResolveRequest* request);
    int32_t FindCached(const char* host, int32_t family, ZSocketAddress* out, int32_t capacity);
    void StoreCached(const char* host, const ZSocketAddress* addresses, int32_t count);
    void Destroy();

    ZResolveRequest* m_head = nullptr;
    ZResolveRequest* m_tail = nullptr;
    ZMutex m_queueMutex;
    ZCondVar m_queueChanged;
    uint8_t m_workerStarted = 0;
    uint8_t m_stopRequested = 0;
    uint32_t m_workerId = 0;
    std::atomic<int32_t> m_workerRunning{0};
    ZResolverCacheEntry m_cache[kCacheEntries];
    ZMutex m_cacheMutex;
};
