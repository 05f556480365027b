// Large blocks of one size for a caller that fills them one after another
// from end to end (a slab arena). Filled ahead, the supply maps the next
// block as it hands one out and a thread of its own makes the next block's
// pages present meanwhile: a fresh page costs its zeroing and, in a virtual
// machine, the host's fault (about a millisecond per large page here), which
// the caller then no longer waits for. Without, each block is a plain
// ZMallocLargeBlock. Used from one thread.
#pragma once

#include <cstdint>

#include "ZSysThread.h"

class ZLargeBlockSupply {
public:
    ZLargeBlockSupply(uint64_t blockBytes, bool fillAhead)
        : m_bytes(blockBytes), m_ahead(fillAhead) {}
    // Waits for the thread; the block not handed out is freed.
    ~ZLargeBlockSupply();
    ZLargeBlockSupply(const ZLargeBlockSupply&) = delete;
    ZLargeBlockSupply& operator=(const ZLargeBlockSupply&) = delete;

    // A block of blockBytes from ZMallocLargeBlock (released with
    // ZFreeLargeBlock, on the thread's allocator slot as any block), or
    // null when memory fails. The first is mapped on the spot.
    void* Take();

private:
    void FillNext();
    static void Fill(void* supply);

    uint64_t m_bytes;
    bool m_ahead;
    bool m_filling = false; // the thread runs on m_next
    void* m_next = nullptr;
    ZSysThreadHandle m_thread{};
};
