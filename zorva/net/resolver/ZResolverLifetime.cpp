// Creation and shut-down of the resolver service, with the start-table rows
// that build its creation lock and stop it at exit.
#include "ZAlloc.h"
#include "ZEventLoop.h"
#include "ZNetStartTable.h"
#include "ZResolveRequest.h"
#include "ZResolverService.h"
#include "ZThread.h"

#include <cstring>
#include <new>

namespace {

constinit ZMutex gCreationLock{};
constinit ZResolverService* gService = nullptr;
constinit std::atomic<bool> gAlive{false};
// A service whose worker did not end in time: kept for that worker (an
// atomic, so the store is not dropped as never read).
constinit std::atomic<ZResolverService*> gAbandoned{nullptr};

void BuildCreationLock() {
    gCreationLock.Init();
}

void StopService() {
    ZResolverService::Shutdown();
}

// The creation lock has no exit step: a job thread that was not joined may
// still ask for the service.
constexpr ZNetStartRow kRows[] = {
    {kZStartResolverLock, "resolver creation lock", BuildCreationLock, nullptr},
    {kZStartResolver, "resolver service", nullptr, StopService},
};

__attribute__((constructor(ZORVA_START_PRIORITY_RESOLVER))) void StartResolverRows() {
    ZNetStartTable::Run(kRows, int32_t(sizeof kRows / sizeof kRows[0]));
}

} // namespace

ZResolverService::ZResolverService() {
    m_queueMutex.Init();
    m_queueChanged.Init(&m_queueMutex);
    m_cacheMutex.Init();
    memset(m_cache, 0, sizeof m_cache);
}

ZResolverService* ZResolverService::Instance() {
    ZMutexLock guard(&gCreationLock);
    if (gService) return gService;
    void* memory = ZMalloc(sizeof(ZResolverService));
    if (!memory) return nullptr;
    gService = new (memory) ZResolverService();
    gAlive.store(true, std::memory_order_release);
    ZEventLoop::AddExitHook(StopService);
    return gService;
}

bool ZResolverService::IsAlive() {
    return gAlive.load(std::memory_order_acquire);
}

void ZResolverService::Shutdown() {
    // Runs twice at exit: the flag is tested before the lock is taken.
    if (!gAlive.load(std::memory_order_acquire)) return;
    ZResolverService* service;
    {
        ZMutexLock guard(&gCreationLock);
        service = gService;
        gService = nullptr;
        gAlive.store(false, std::memory_order_release);
    }
    if (!service) return;
    uint32_t worker = 0;
    bool started;
    {
        ZMutexLock guard(&service->m_queueMutex);
        service->m_stopRequested = 1;
        worker = service->m_workerId;
        started = service->m_workerStarted != 0;
        service->m_queueChanged.NotifyAll();
    }
    // A worker stuck in getaddrinfo keeps the service: it is never freed.
    if (started && !ZThread::Join(worker, kJoinWaitMs)) {
        gAbandoned.store(service, std::memory_order_release);
        return;
    }
    service->Destroy();
}

void ZResolverService::Destroy() {
    while (ZResolveRequest* request = m_head) {
        m_head = request->next;
        ZResolveRequest::Release(request);
    }
    m_tail = nullptr;
    m_queueChanged.Destroy();
    m_queueMutex.Destroy();
    m_cacheMutex.Destroy();
    this->~ZResolverService();
    ZFree(this);
}
