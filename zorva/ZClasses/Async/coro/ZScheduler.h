// ZScheduler: owns the coroutines of one event loop. Spawn queues a start
// task; the coroutine's first statement runs when the loop next runs its
// tasks. Finished coroutines are reaped (record and stack freed) at the
// next start and at destruction; the stacks of up to kMaxSpareStacks of
// them are kept for the next coroutines of the same stack size, so that
// bursts of short coroutines do not map and unmap a stack each.
//
// The owner cancels its coroutines and keeps running the loop until
// GetAliveCount() is 0 before destroying the scheduler: a scheduler
// destroyed with live coroutines logs a warning and leaks them, since a
// fiber suspended in the middle of its code is never deleted. Coroutines
// spawned but not yet started are then dropped unstarted. The loop must
// outlive the scheduler.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZCoroutine.h"

class ZEventLoop;
class ZScheduler;

struct ZSchedulerNode {
    ZCoroutine* coroutine;
    ZScheduler* scheduler; // null once the scheduler is gone
    ZSchedulerNode* prev;
    ZSchedulerNode* next;
};

class ZScheduler {
public:
    static constexpr int32_t kMaxSpareStacks = 128;

    explicit ZScheduler(ZEventLoop* loop);
    ~ZScheduler();
    ZScheduler(const ZScheduler&) = delete;
    ZScheduler& operator=(const ZScheduler&) = delete;

    // False without a loop or function, or without memory; nothing is
    // queued then. Stack size 0 takes the coroutine default. A coroutine
    // whose fiber cannot be made is counted finished without running.
    bool Spawn(ZCoroutineFn fn, void* arg, uint32_t stackSize);
    // Spawned and not yet finished; readable from any thread.
    int32_t GetAliveCount() const { return m_alive.load(std::memory_order_acquire); }
    ZEventLoop* Loop() const { return m_loop; }

    // The current coroutine's scheduler, else the thread's current one.
    static ZScheduler* Current();
    // Returns the previous current scheduler of the thread.
    static ZScheduler* SetCurrent(ZScheduler* scheduler);

private:
    static void StartCoroutine(void* node);
    static void OnCoroutineDone(ZCoroutine* coroutine, void* node);
    static void Push(ZSchedulerNode** head, ZSchedulerNode* node);
    static void Unlink(ZSchedulerNode** head, ZSchedulerNode* node);
    static void DropNode(ZSchedulerNode* node);
    void ReapDead();
    void KeepStack(ZCoroutine* finished);

    ZEventLoop* m_loop;
    std::atomic<int32_t> m_alive{0};
    ZSchedulerNode* m_live = nullptr;
    ZSchedulerNode* m_dead = nullptr;
    ZSchedulerNode* m_pending = nullptr; // spawned, start task not yet run
    // Stacks of finished coroutines, all made for one stack size.
    ZFiberContext* m_spareStacks[kMaxSpareStacks] = {};
    int32_t m_spareCount = 0;
    uint32_t m_spareStackSize = 0;
};
