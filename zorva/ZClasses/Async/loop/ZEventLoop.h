// ZEventLoop: the per-thread reactor every network operation runs on. One
// thread builds a loop in place and runs it; the loop multiplexes readiness
// callbacks of watched sockets, one-shot timers on the monotonic millisecond
// clock, tasks posted from any thread, and a wake-up descriptor through
// which other threads interrupt its poll.
//
// Only Post, PostTask, PostTaskIfAlive, Stop and AddExitHook may be called
// from other threads; everything else belongs to the thread that runs the
// loop. Callbacks never run with a lock held.
//
// Lock order: the global loop lock (live-loop list, exit hooks) before a
// loop's own mutex.
#pragma once

#include "ZMutex.h"

#include <atomic>
#include <cstdint>

struct ZPoller;
struct ZPollEvent;
struct ZWakeupPair;

using ZLoopCallback = void (*)(void* user);
using ZLoopWatchCallback = void (*)(int32_t fd, int32_t ready, void* user);
using ZLoopExitHook = void (*)();

struct ZLoopWatch {
    int32_t fd;
    int32_t interest;            // kZInterestRead | kZInterestWrite
    ZLoopWatchCallback callback; // cleared on removal: a collected event is then dropped
    void* user;
    ZLoopWatch* next; // removed-watch list
};

struct ZLoopTimer {
    uint64_t id;  // generation << 32 | (slot + 1); 0 while free
    uint64_t due; // ZSysMonotonicMs
    uint32_t heapIndex;
    uint32_t slot;
    uint32_t generation; // 1 for a new slot, +1 on every reuse
    ZLoopCallback callback;
    void* user;
    ZLoopTimer* next; // free list
};

struct ZLoopTask {
    ZLoopCallback callback;
    void* user;
    ZLoopTask* next;
};

class ZEventLoop {
public:
    static constexpr uint32_t kFirstCapacity = 16;
    static constexpr uint32_t kMaxTimers = 0x3fffffff;
    static constexpr int32_t kEventBatch = 64;
    static constexpr int32_t kMaxExitHooks = 4;

    // Never fails: without a poller the loop only runs tasks and timers and
    // never waits; without a wake pair, posts and Stop take effect when the
    // current wait ends.
    ZEventLoop();
    // Frees watches, timers and queued tasks without running them. Stop the
    // coroutines first: their pending wake-ups are dropped here.
    ~ZEventLoop();
    ZEventLoop(const ZEventLoop&) = delete;
    ZEventLoop& operator=(const ZEventLoop&) = delete;

    // False without a poller, for fd < 0, a null callback, an fd already
    // watched, no memory, or a poller refusal.
    bool AddWatch(int32_t fd, int32_t interest, ZLoopWatchCallback callback, void* user);
    // The poller's answer for a watched fd; false for any other.
    bool ModifyWatch(int32_t fd, int32_t interest);
    // True whenever the fd was watched. An event for it already collected
    // in the current batch is not delivered; the record is freed after the
    // batch, so a callback may remove any watch, its own included.
    bool RemoveWatch(int32_t fd);

    // A one-shot timer due delayMs from now; 0 for a null callback, no
    // memory, or more than kMaxTimers timers.
    uint64_t AddTimer(uint32_t delayMs, ZLoopCallback callback, void* user);
    // True only for the id of a timer still pending.
    bool CancelTimer(uint64_t id);

    // An unposted task; null for a null callback or no memory.
    static ZLoopTask* NewTask(ZLoopCallback callback, void* user);
    // A task never posted; null allowed.
    static void FreeTask(ZLoopTask* task);
    // Queues a prepared task and wakes the loop; allocates nothing. A null
    // task is ignored; a null loop frees the task.
    static void PostTask(ZEventLoop* loop, ZLoopTask* task);
    // Allocates and posts; a null callback or a failed allocation is dropped.
    static void Post(ZEventLoop* loop, ZLoopCallback callback, void* user);
    // Posts only while the loop is still alive; false leaves the task with
    // the caller.
    static bool PostTaskIfAlive(ZEventLoop* loop, ZLoopTask* task);

    // Iterates until Stop; returns at once when already running. A Stop
    // before Run makes this Run return at once.
    void Run();
    // From any thread, or from a coroutine on this loop.
    void Stop();
    // One pass: posted tasks, due timers, one poll and its dispatch, then
    // the removed watches are freed. True when a task ran, a timer fired or
    // a watch callback was called.
    bool Iterate();

    // Registers a function for process exit (at most kMaxExitHooks; null
    // and repeats ignored, extra ones dropped). Hooks run in registration
    // order from the network layer's exit step.
    static void AddExitHook(ZLoopExitHook hook);
    // The loop whose Run is executing on this thread, or null.
    static ZEventLoop* Current();

    // For diagnostics and tests.
    bool HasPoller() const { return m_poller != nullptr; }
    bool HasWakePair() const { return m_wake != nullptr; }
    uint32_t WatchCapacity() const { return m_watchCapacity; }
    uint32_t WatchCount() const { return m_watchCount; }
    uint32_t PendingTimers() const { return m_heapSize; }
    const ZPoller* Poller() const { return m_poller; }

private:
    friend struct ZLoopRegistry;
    friend struct ZEventLoopTestPeer;

    bool RunPostedTasks();
    bool RunDueTimers();
    int32_t ChooseWait();
    bool Dispatch(const ZPollEvent* events, int32_t count);
    void FreeRemovedWatches();
    void FreeAllTimers();
    void FreeAllTasks();
    void FreeAllWatches();

    // Watch table: open addressing, linear probing, at most half full.
    bool InsertWatch(ZLoopWatch* watch);
    int64_t FindWatchSlot(int32_t fd) const;
    void EraseWatchAt(uint32_t slot);
    bool GrowWatchTable();

    // Timer heap.
    void SiftUp(uint32_t index);
    void SiftDown(uint32_t index);
    void PlaceTimer(ZLoopTimer* timer, uint32_t index);
    void RemoveFromHeap(uint32_t index);
    void ReleaseTimer(ZLoopTimer* timer);
    ZLoopTimer* TakeTimerRecord();

    ZPoller* m_poller = nullptr;
    ZWakeupPair* m_wake = nullptr;
    std::atomic<int32_t> m_running{0};
    std::atomic<int32_t> m_stop{0};

    ZLoopWatch** m_watches = nullptr;
    uint32_t m_watchCapacity = 0;
    uint32_t m_watchCount = 0;
    ZLoopWatch* m_removed = nullptr;

    ZMutex m_mutex; // guards the two task lists below, nothing else
    ZLoopTask* m_postedHead = nullptr;
    ZLoopTask* m_postedTail = nullptr;
    ZLoopTask* m_runningTasks = nullptr;

    ZLoopTimer** m_heap = nullptr;
    uint32_t m_heapSize = 0;
    uint32_t m_heapCapacity = 0;
    ZLoopTimer** m_slots = nullptr;
    uint32_t m_slotCount = 0;
    uint32_t m_slotCapacity = 0;
    ZLoopTimer* m_freeTimers = nullptr;

    ZEventLoop* m_next = nullptr; // live-loop list
};
