/*
 * Moves each spawned coroutine's node through three lists: pending until its start task runs, live
 * until its function returns, then dead until ReapDead frees it. The start task does the first
 * move and the completion callback the second. The lists have no lock; only the alive count is
 * atomic. Stacks of reaped coroutines are handed to later ones of equal stack size.
 */
#include "ZScheduler.h"

#include "ZAlloc.h"
#include "ZEventLoop.h"
#include "ZLog.h"
#include "ZThreadLocals.h"

#include <new>

namespace {

ZCoroutine* NewCoroutine(ZCoroutineFn fn, void* arg, uint32_t stackSize) {
    void* memory = ZMalloc(sizeof(ZCoroutine));
    return memory ? new (memory) ZCoroutine(fn, arg, stackSize) : nullptr;
}

void DeleteCoroutine(ZCoroutine* co) {
    co->~ZCoroutine();
    ZFree(co);
}

} // namespace

ZScheduler::ZScheduler(ZEventLoop* loop) : m_loop(loop) {}

ZScheduler::~ZScheduler() {
    ReapDead();
    int32_t alive = GetAliveCount();
    if (alive > 0)
        ZLog::Write(ZLog::kWarning, "ZScheduler", "zorva/ZClasses/Async/ZScheduler", 57,
                    "析构时还有 %d 个协程没跑完 (alive=%d), 不回收, 各自的栈一起漏掉; "
                    "析构前应先取消它们并继续驱动 loop, 直到 GetAliveCount() == 0\n",
                    alive, alive);
    while (ZSchedulerNode* node = m_live) {
        m_live = node->next;
        // The node is freed just below, so a coroutine that still finishes later must not call
        // back with it.
        node->coroutine->onDone = nullptr;
        node->coroutine->onDoneUser = nullptr;
        ZFree(node);
    }
    // Their start tasks still hold the nodes: the task drops an orphan.
    while (ZSchedulerNode* node = m_pending) {
        m_pending = node->next;
        node->scheduler = nullptr;
        node->prev = node->next = nullptr;
    }
    while (m_spareCount > 0)
        ZFiber::Free(m_spareStacks[--m_spareCount]);
}

ZScheduler* ZScheduler::Current() {
    if (ZCoroutine* co = ZCoroutine::Current(); co && co->scheduler) return co->scheduler;
    return static_cast<ZScheduler*>(ZThreadLocals::Current().currentScheduler);
}

ZScheduler* ZScheduler::SetCurrent(ZScheduler* scheduler) {
    void*& slot = ZThreadLocals::Current().currentScheduler;
    auto* previous = static_cast<ZScheduler*>(slot);
    slot = scheduler;
    return previous;
}

bool ZScheduler::Spawn(ZCoroutineFn fn, void* arg, uint32_t stackSize) {
    if (!m_loop || !fn) return false;
    auto* node = static_cast<ZSchedulerNode*>(ZCalloc(1, sizeof(ZSchedulerNode)));
    ZLoopTask* start = node ? ZEventLoop::NewTask(StartCoroutine, node) : nullptr;
    // Each allocation is tried only if the one before succeeded, so a null `co` covers all three
    // failures.
    ZCoroutine* co = start ? NewCoroutine(fn, arg, stackSize) : nullptr;
    if (!co) {
        ZEventLoop::FreeTask(start);
        ZFree(node);
        return false;
    }
    co->scheduler = this;
    node->coroutine = co;
    node->scheduler = this;
    Push(&m_pending, node);
    m_alive.fetch_add(1, std::memory_order_acq_rel);
    // Posting comes last because the start task reads the node, its list links and the coroutine,
    // all of which must be complete by then.
    ZEventLoop::PostTask(m_loop, start);
    return true;
}

void ZScheduler::StartCoroutine(void* user) {
    auto* node = static_cast<ZSchedulerNode*>(user);
    ZScheduler* self = node->scheduler;
    if (!self) {
        DropNode(node);
        return;
    }
    // Reaping first lets this coroutine run on the stack of one that has just finished.
    self->ReapDead();
    Unlink(&self->m_pending, node);
    // The node has to be in the live list before Resume: a short function can finish inside that
    // call, and OnCoroutineDone then unlinks it from there.
    Push(&self->m_live, node);
    ZCoroutine* co = node->coroutine;
    if (self->m_spareCount > 0 && co->stackSize == self->m_spareStackSize)
        ZCoroutine::GiveStack(co, self->m_spareStacks[--self->m_spareCount]);
    co->onDone = OnCoroutineDone;
    co->onDoneUser = node;
    ZScheduler* previous = SetCurrent(self);
    ZCoroutine::Resume(co);
    SetCurrent(previous);
}

void ZScheduler::OnCoroutineDone(ZCoroutine*, void* user) {
    auto* node = static_cast<ZSchedulerNode*>(user);
    ZScheduler* self = node->scheduler;
    // The record is only moved to the dead list, not freed, so it stays valid until the next start
    // or the destructor reaps it.
    self->m_alive.fetch_sub(1, std::memory_order_acq_rel);
    Unlink(&self->m_live, node);
    Push(&self->m_dead, node);
}

void ZScheduler::ReapDead() {
    while (ZSchedulerNode* node = m_dead) {
        m_dead = node->next;
        // The stack is taken out before DropNode, whose destructor call would otherwise free it
        // with the coroutine.
        KeepStack(node->coroutine);
        DropNode(node);
    }
}

void ZScheduler::KeepStack(ZCoroutine* finished) {
    // An empty store adopts the size of the next finished coroutine. If it holds 65536-byte
    // stacks, a finished coroutine of 131072 is refused, and its stack goes with its record, until
    // the store has run empty.
    if (m_spareCount == 0) m_spareStackSize = finished->stackSize;
    if (m_spareCount == kMaxSpareStacks || finished->stackSize != m_spareStackSize) return;
    if (ZFiberContext* stack = ZCoroutine::TakeStack(finished))
        m_spareStacks[m_spareCount++] = stack;
}

void ZScheduler::DropNode(ZSchedulerNode* node) {
    DeleteCoroutine(node->coroutine);
    ZFree(node);
}

void ZScheduler::Push(ZSchedulerNode** head, ZSchedulerNode* node) {
    node->prev = nullptr;
    node->next = *head;
    if (*head) (*head)->prev = node;
    *head = node;
}

void ZScheduler::Unlink(ZSchedulerNode** head, ZSchedulerNode* node) {
    // A node without a predecessor changes the head only if it is the head, so unlinking a node
    // that is in no list leaves the list intact.
    if (node->prev)
        node->prev->next = node->next;
    else if (*head == node)
        *head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}
