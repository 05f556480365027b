// The window's event queue: 256 slots, so at most 255 events wait; a push
// into a full ring is dropped. One thread pushes and pops.
#pragma once

#include "ZWindowEvent.h"

class ZWindowRing {
public:
    static constexpr int32_t kSlots = 256;

    bool Push(const ZWindowEvent& event);
    bool Pop(ZWindowEvent& out);
    // Releases the slots' texts.
    void Clear();

private:
    ZWindowEvent m_slots[kSlots];
    int32_t m_read = 0;
    int32_t m_write = 0;
};
