// One-shot timers: a binary min-heap by due time, with each record's heap
// index kept current so that a cancel finds and removes it in O(log n).
// Records are found by id through the slot table and recycled through the
// free list; the generation in the id tells a recycled record from the
// timer an old id named.
#include "ZEventLoop.h"

#include "ZAlloc.h"
#include "ZLoopClock.h"

namespace {

// Grows a pointer array from 16 by doubling; false past the timer limit.
bool Grow(ZLoopTimer*** array, uint32_t* capacity) {
    uint32_t n = *capacity ? *capacity * 2 : ZEventLoop::kFirstCapacity;
    if (n > ZEventLoop::kMaxTimers) n = ZEventLoop::kMaxTimers;
    if (n <= *capacity) return false;
    auto* grown = static_cast<ZLoopTimer**>(ZRealloc(*array, uint64_t(n) * sizeof(ZLoopTimer*)));
    if (!grown) return false;
    *array = grown;
    *capacity = n;
    return true;
}

} // namespace

void ZEventLoop::PlaceTimer(ZLoopTimer* timer, uint32_t index) {
    m_heap[index] = timer;
    timer->heapIndex = index;
}

// Ties stay where they are: a parent moves only for a strictly earlier child.
void ZEventLoop::SiftUp(uint32_t index) {
    ZLoopTimer* timer = m_heap[index];
    while (index > 0) {
        uint32_t parent = (index - 1) / 2;
        if (timer->due >= m_heap[parent]->due) break;
        PlaceTimer(m_heap[parent], index);
        index = parent;
    }
    PlaceTimer(timer, index);
}

void ZEventLoop::SiftDown(uint32_t index) {
    ZLoopTimer* timer = m_heap[index];
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= m_heapSize) break;
        if (child + 1 < m_heapSize && m_heap[child + 1]->due < m_heap[child]->due) child++;
        if (m_heap[child]->due >= timer->due) break;
        PlaceTimer(m_heap[child], index);
        index = child;
    }
    PlaceTimer(timer, index);
}

void ZEventLoop::RemoveFromHeap(uint32_t index) {
    ZLoopTimer* last = m_heap[--m_heapSize];
    if (index == m_heapSize) return;
    PlaceTimer(last, index);
    SiftUp(index);
    SiftDown(last->heapIndex);
}

void ZEventLoop::ReleaseTimer(ZLoopTimer* timer) {
    timer->id = 0;
    timer->callback = nullptr;
    timer->user = nullptr;
    timer->next = m_freeTimers;
    m_freeTimers = timer;
}

ZLoopTimer* ZEventLoop::TakeTimerRecord() {
    if (ZLoopTimer* timer = m_freeTimers) {
        m_freeTimers = timer->next;
        timer->generation++;
        return timer;
    }
    if (m_slotCount == m_slotCapacity && !Grow(&m_slots, &m_slotCapacity)) return nullptr;
    auto* timer = static_cast<ZLoopTimer*>(ZCalloc(1, sizeof(ZLoopTimer)));
    if (!timer) return nullptr;
    timer->slot = m_slotCount;
    timer->generation = 1;
    m_slots[m_slotCount++] = timer;
    return timer;
}

uint64_t ZEventLoop::AddTimer(uint32_t delayMs, ZLoopCallback callback, void* user) {
    if (!callback) return 0;
    if (m_heapSize == m_heapCapacity && !Grow(&m_heap, &m_heapCapacity)) return 0;
    ZLoopTimer* timer = TakeTimerRecord();
    if (!timer) return 0;
    timer->id = uint64_t(timer->generation) << 32 | (uint64_t(timer->slot) + 1);
    timer->due = ZLoopNowMs() + delayMs;
    timer->callback = callback;
    timer->user = user;
    timer->next = nullptr;
    PlaceTimer(timer, m_heapSize++);
    SiftUp(timer->heapIndex);
    return timer->id;
}

bool ZEventLoop::CancelTimer(uint64_t id) {
    uint32_t low = uint32_t(id);
    if (low == 0 || low > m_slotCount) return false;
    ZLoopTimer* timer = m_slots[low - 1];
    if (timer->id != id) return false;
    RemoveFromHeap(timer->heapIndex);
    ReleaseTimer(timer);
    return true;
}

bool ZEventLoop::RunDueTimers() {
    uint64_t now = ZLoopNowMs();
    bool fired = false;
    // Bounded by the count at the start, so a callback that keeps adding
    // due timers cannot hold the loop here.
    for (uint32_t budget = m_heapSize; budget > 0; --budget) {
        if (m_heapSize == 0 || m_heap[0]->due > now) break;
        ZLoopTimer* timer = m_heap[0];
        RemoveFromHeap(0);
        ZLoopCallback callback = timer->callback;
        void* user = timer->user;
        ReleaseTimer(timer);
        callback(user);
        fired = true;
    }
    return fired;
}

void ZEventLoop::FreeAllTimers() {
    for (uint32_t i = 0; i < m_slotCount; ++i)
        ZFree(m_slots[i]);
    ZFree(m_slots);
    ZFree(m_heap);
    m_slots = m_heap = nullptr;
    m_slotCount = m_slotCapacity = m_heapSize = m_heapCapacity = 0;
    m_freeTimers = nullptr;
}
