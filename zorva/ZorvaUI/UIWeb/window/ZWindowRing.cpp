/*
 * A ring in which equal indices mean empty, so Push leaves one slot unused to tell full from
 * empty.
 */
#include "ZWindowRing.h"

bool ZWindowRing::Push(const ZWindowEvent& event) {
    int32_t next = (m_write + 1) % kSlots;
    // With m_read 0 and m_write 255, next wraps to 0 and the push fails.
    if (next == m_read) return false;
    m_slots[m_write] = event;
    m_write = next;
    return true;
}

bool ZWindowRing::Pop(ZWindowEvent& out) {
    if (m_read == m_write) return false;
    out = m_slots[m_read];
    m_slots[m_read].text.Clear();
    m_read = (m_read + 1) % kSlots;
    return true;
}

void ZWindowRing::Clear() {
    for (ZWindowEvent& slot : m_slots)
        slot.text.Clear();
    m_read = m_write = 0;
}
