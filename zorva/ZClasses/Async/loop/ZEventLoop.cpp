// Construction, Run/Stop and one iteration of the loop.
#include "ZEventLoop.h"

#include "ZLoopClock.h"
#include "ZLoopRegistry.h"
#include "ZPoller.h"
#include "ZThreadLocals.h"
#include "ZWakeupPair.h"

namespace {

constexpr int64_t kMaxWaitMs = 0x7fffffff;

} // namespace

ZEventLoop::ZEventLoop() {
    m_mutex.Init();
    m_poller = ZPoller::Create();
    m_wake = ZWakeupPair::Create();
    // The wake descriptor is the one registration with a null user pointer.
    if (m_poller && m_wake)
        ZPoller::Add(m_poller, ZWakeupPair::ReadSocket(m_wake), kZInterestRead, nullptr);
    ZLoopRegistry::Link(this);
}

ZEventLoop::~ZEventLoop() {
    ZLoopRegistry::Unlink(this);
    FreeAllWatches();
    FreeAllTimers();
    {
        ZMutexLock guard(&m_mutex);
        FreeAllTasks();
        if (m_wake) ZPoller::Remove(m_poller, ZWakeupPair::ReadSocket(m_wake));
        ZWakeupPair::Destroy(m_wake);
        m_wake = nullptr;
    }
    ZPoller::Destroy(m_poller);
    m_poller = nullptr;
    m_mutex.Destroy();
}

ZEventLoop* ZEventLoop::Current() {
    return static_cast<ZEventLoop*>(ZThreadLocals::Current().currentLoop);
}

void ZEventLoop::Run() {
    if (m_running.exchange(1)) return;
    ZThreadLocals& tl = ZThreadLocals::Current();
    void* outer = tl.currentLoop;
    tl.currentLoop = this;
    while (!m_stop.load(std::memory_order_acquire))
        Iterate();
    tl.currentLoop = outer;
    m_stop.exchange(0);
    m_running.exchange(0);
}

void ZEventLoop::Stop() {
    m_stop.exchange(1);
    // Run on this very thread sees the flag after the current step; only
    // another thread (or a Stop before Run) needs to interrupt a wait.
    if (Current() != this) ZWakeupPair::Signal(m_wake);
}

bool ZEventLoop::Iterate() {
    bool worked = RunPostedTasks();
    if (m_stop.load(std::memory_order_acquire)) return worked;
    worked |= RunDueTimers();
    if (m_stop.load(std::memory_order_acquire)) return worked;
    if (m_poller) {
        int32_t wait = ChooseWait();
        ZPollEvent events[kEventBatch];
        int32_t n = ZPoller::Wait(m_poller, events, kEventBatch, wait);
        if (n > 0) worked |= Dispatch(events, n);
    }
    FreeRemovedWatches();
    return worked;
}

int32_t ZEventLoop::ChooseWait() {
    int64_t wait = -1;
    if (m_heapSize > 0) {
        uint64_t now = ZLoopNowMs(), due = m_heap[0]->due;
        wait =
            due <= now ? 0 : (due - now > uint64_t(kMaxWaitMs) ? kMaxWaitMs : int64_t(due - now));
    }
    // Tasks posted while tasks and timers ran go next, without waiting.
    ZMutexLock guard(&m_mutex);
    if (m_postedHead) wait = 0;
    return int32_t(wait);
}

bool ZEventLoop::Dispatch(const ZPollEvent* events, int32_t count) {
    bool called = false;
    for (int32_t i = 0; i < count; ++i) {
        if (!events[i].user) {
            ZWakeupPair::Drain(m_wake);
            continue;
        }
        auto* watch = static_cast<ZLoopWatch*>(events[i].user);
        if (!watch->callback) continue;
        watch->callback(watch->fd, events[i].ready, watch->user);
        called = true;
    }
    return called;
}
