// Watched sockets: an open-addressing table by fd (linear probing, at most
// half full, backward-shift deletion) in front of the poller.
#include "ZEventLoop.h"

#include "ZAlloc.h"
#include "ZPoller.h"

namespace {

// Multiplying scatters neighbouring descriptors, and folding the high half down lets it reach the
// low bits that the mask keeps. The mask gives a valid slot only when capacity is a power of two.
uint32_t Home(int32_t fd, uint32_t capacity) {
    uint32_t h = uint32_t(fd) * 0x9E3779B1u;
    return (h ^ (h >> 16)) & (capacity - 1);
}

// Whether `home` lies cyclically in (from, to].
bool CyclicallyBetween(uint32_t from, uint32_t home, uint32_t to) {
    // The second form handles a range that wraps past the end: from 6 to 1 in a table of 8 holds
    // 7, 0 and 1, but not 6 itself.
    return from <= to ? (from < home && home <= to) : (from < home || home <= to);
}

} // namespace

bool ZEventLoop::GrowWatchTable() {
    uint32_t capacity = m_watchCapacity ? m_watchCapacity * 2 : kFirstCapacity;
    // Allocated before any member changes, so a failure leaves the old table in use. The zeroed
    // memory makes each slot start empty.
    auto** table = static_cast<ZLoopWatch**>(ZCalloc(int32_t(capacity), sizeof(ZLoopWatch*)));
    if (!table) return false;
    ZLoopWatch** old = m_watches;
    uint32_t oldCapacity = m_watchCapacity;
    m_watches = table;
    m_watchCapacity = capacity;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (!old[i]) continue;
        uint32_t slot = Home(old[i]->fd, capacity);
        while (table[slot])
            slot = (slot + 1) & (capacity - 1);
        table[slot] = old[i];
    }
    ZFree(old);
    return true;
}

bool ZEventLoop::InsertWatch(ZLoopWatch* watch) {
    // Counts the watch about to go in: with 8 slots and 3 watches the fourth still fits, while a
    // fifth doubles the table first. The empty slots this leaves are what ends each probe loop.
    if (m_watchCapacity < 2 * m_watchCount + 2 && !GrowWatchTable()) return false;
    uint32_t slot = Home(watch->fd, m_watchCapacity);
    while (m_watches[slot])
        slot = (slot + 1) & (m_watchCapacity - 1);
    m_watches[slot] = watch;
    m_watchCount++;
    return true;
}

int64_t ZEventLoop::FindWatchSlot(int32_t fd) const {
    // Also covers the table that was never allocated, where there is no slot to read.
    if (m_watchCount == 0) return -1;
    for (uint32_t slot = Home(fd, m_watchCapacity); m_watches[slot];
         slot = (slot + 1) & (m_watchCapacity - 1))
        if (m_watches[slot]->fd == fd) return slot;
    return -1;
}

void ZEventLoop::EraseWatchAt(uint32_t slot) {
    uint32_t mask = m_watchCapacity - 1;
    m_watches[slot] = nullptr;
    m_watchCount--;
    for (uint32_t next = (slot + 1) & mask; m_watches[next]; next = (next + 1) & mask) {
        uint32_t home = Home(m_watches[next]->fd, m_watchCapacity);
        // A watch whose home lies after the hole is still reachable and stays. With the hole at 3,
        // a watch in slot 5 with home 4 stays, but one with home 3 moves into 3 and leaves 5 as
        // the new hole.
        if (CyclicallyBetween(slot, home, next)) continue;
        m_watches[slot] = m_watches[next];
        m_watches[next] = nullptr;
        slot = next;
    }
}

bool ZEventLoop::AddWatch(int32_t fd, int32_t interest, ZLoopWatchCallback callback, void* user) {
    if (!m_poller || fd < 0 || !callback || FindWatchSlot(fd) >= 0) return false;
    auto* watch = static_cast<ZLoopWatch*>(ZMalloc(sizeof(ZLoopWatch)));
    if (!watch) return false;
    *watch = ZLoopWatch{fd, interest, callback, user, nullptr};
    if (!InsertWatch(watch)) {
        ZFree(watch);
        return false;
    }
    if (!ZPoller::Add(m_poller, fd, interest, watch)) {
        // The slot is looked up again because InsertWatch does not report where it put the watch.
        EraseWatchAt(uint32_t(FindWatchSlot(fd)));
        ZFree(watch);
        return false;
    }
    return true;
}

bool ZEventLoop::ModifyWatch(int32_t fd, int32_t interest) {
    int64_t slot = FindWatchSlot(fd);
    if (slot < 0) return false;
    ZLoopWatch* watch = m_watches[slot];
    watch->interest = interest;
    return ZPoller::Modify(m_poller, fd, interest, watch);
}

bool ZEventLoop::RemoveWatch(int32_t fd) {
    int64_t slot = FindWatchSlot(fd);
    if (slot < 0) return false;
    ZLoopWatch* watch = m_watches[slot];
    EraseWatchAt(uint32_t(slot));
    // The poller hands out this pointer with its events, so the memory stays on the m_removed list
    // until FreeRemovedWatches runs, with a null callback to mark it dead.
    watch->callback = nullptr;
    watch->next = m_removed;
    m_removed = watch;
    ZPoller::Remove(m_poller, fd);
    return true;
}

void ZEventLoop::FreeRemovedWatches() {
    while (ZLoopWatch* watch = m_removed) {
        m_removed = watch->next;
        ZFree(watch);
    }
}

void ZEventLoop::FreeAllWatches() {
    for (uint32_t i = 0; i < m_watchCapacity; ++i)
        ZFree(m_watches[i]);
    ZFree(m_watches);
    m_watches = nullptr;
    m_watchCapacity = m_watchCount = 0;
    FreeRemovedWatches();
}
