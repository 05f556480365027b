// The worker thread: takes requests in order, looks them up, posts each
// answer to the loop that asked.
#include "ZEventLoop.h"
#include "ZResolveRequest.h"
#include "ZResolverService.h"
#include "ZThread.h"

bool ZResolverService::Enqueue(ZResolveRequest* request) {
    ZMutexLock guard(&m_queueMutex);
    if (m_stopRequested) return false;
    if (!m_workerStarted) {
        m_workerRunning.store(1, std::memory_order_release);
        uint32_t id = 0;
        if (!ZThread::Start(WorkerMain, this, &id)) {
            m_workerRunning.store(0, std::memory_order_release);
            return false; // the next request tries again
        }
        m_workerId = id;
        m_workerStarted = 1;
    }
    request->next = nullptr;
    if (m_tail)
        m_tail->next = request;
    else
        m_head = request;
    m_tail = request;
    m_queueChanged.NotifyOne();
    return true;
}

ZResolveRequest* ZResolverService::TakeNext() {
    ZMutexLock guard(&m_queueMutex);
    while (!m_head) {
        if (m_stopRequested) return nullptr;
        m_queueChanged.Wait(kIdleWaitMs);
    }
    ZResolveRequest* request = m_head;
    m_head = request->next;
    if (!m_head) m_tail = nullptr;
    request->next = nullptr;
    return request;
}

int64_t ZResolverService::WorkerMain(void* arg) {
    auto* service = static_cast<ZResolverService*>(arg);
    while (ZResolveRequest* request = service->TakeNext()) {
        service->LookupBlocking(request);
        ZLoopTask* task = request->completion;
        request->completion = nullptr;
        if (request->abandoned.load(std::memory_order_acquire) ||
            !ZEventLoop::PostTaskIfAlive(request->loop, task)) {
            // Nobody waits, or the loop is gone: nobody will run the task.
            ZEventLoop::FreeTask(task);
            ZResolveRequest::Release(request);
        }
    }
    service->m_workerRunning.store(0, std::memory_order_release);
    return 0;
}
