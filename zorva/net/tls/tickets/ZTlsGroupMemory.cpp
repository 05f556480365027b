/*
 * Keeps the last group of each server in an array ordered by when it was remembered, so that the
 * front entry is the one to replace.
 */
#include "ZTlsGroupMemory.h"

#include "ZTlsTicketCache.h"

#include <utility>

void ZTlsGroupMemory::Remember(const char* host, uint16_t port, uint16_t group) {
    if (!host || !host[0] || group == 0) return;
    ZString key = ZTlsTicketCache::KeyOf(host, port);
    int32_t at = 0;
    while (at < m_count && !(m_entries[at].key == key))
        at++;
    if (at == kCapacity) at = 0; // full: the oldest goes
    if (at == m_count) m_count++;
    // Closes the gap and frees the last slot: remembering A again in A B C gives B C A. A new key
    // with room left skips the loop.
    for (; at + 1 < m_count; at++)
        m_entries[at] = std::move(m_entries[at + 1]);
    m_entries[at].key = std::move(key);
    m_entries[at].group = group;
}

uint16_t ZTlsGroupMemory::Recall(const char* host, uint16_t port) const {
    if (!host || !host[0] || m_count == 0) return 0;
    ZString key = ZTlsTicketCache::KeyOf(host, port);
    for (int32_t i = 0; i < m_count; i++)
        if (m_entries[i].key == key) return m_entries[i].group;
    return 0;
}
