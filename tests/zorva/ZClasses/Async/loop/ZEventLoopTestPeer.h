// Reaches the loop's timer heap so tests can fire timers on a fake clock
// and check the heap after every step.
#pragma once

#include <cstdint>

#include "ZEventLoop.h"

struct ZEventLoopTestPeer {
    static bool RunDueTimers(ZEventLoop* loop) { return loop->RunDueTimers(); }

    static uint64_t TopDue(const ZEventLoop* loop) {
        return loop->m_heapSize ? loop->m_heap[0]->due : UINT64_MAX;
    }

    // Heap order, stored heap indexes, and slot ids that name their record.
    static bool Consistent(const ZEventLoop* loop) {
        for (uint32_t i = 0; i < loop->m_heapSize; ++i) {
            const ZLoopTimer* t = loop->m_heap[i];
            if (t->heapIndex != i || t->id == 0) return false;
            if (i > 0 && loop->m_heap[(i - 1) / 2]->due > t->due) return false;
            if (loop->m_slots[uint32_t(t->id) - 1] != t) return false;
        }
        return true;
    }
};
