// Puts a test allocator into allocator slot 1 and binds the calling thread
// to it for one scope, so a test can watch what the front end frees.
#pragma once

#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZThreadLocals.h"

class ZSlotOverride {
public:
    explicit ZSlotOverride(ZAllocator* a)
        : m_saved(ZAllocatorSlot::Get(1)), m_savedSlot(ZThreadLocals::Current().allocatorSlot) {
        gZAllocatorSlots[1].allocator.store(a);
        ZAllocator::SetThreadSlot(1);
    }
    ~ZSlotOverride() {
        ZAllocator::SetThreadSlot(m_savedSlot);
        gZAllocatorSlots[1].allocator.store(m_saved);
    }

private:
    ZAllocator* m_saved;
    uint32_t m_savedSlot;
};
