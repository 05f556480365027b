/*
 * Holds resumption tickets in an array whose first m_count entries are in use. Store and Take both
 * turn host and port into a key and search for it from the front. Store replaces the server's
 * entry or evicts the oldest, while Take copies a ticket out and removes it. Entries are cleared
 * before reuse, so a shorter PSK leaves no tail of a longer one behind.
 */
#include "ZTlsTicketCache.h"

#include "ZConstTime.h"
#include "ZSecureZero.h"

#include <cstdio>
#include <cstring>

void ZTlsTicketEntry::Clear() {
    key.Clear();
    ticket.Clear();
    ZSecureZero(psk, sizeof psk);
    pskLength = 0;
    suite = 0;
    lifetime = 0;
    ageAdd = 0;
    storedMs = 0;
    memset(binding, 0, sizeof binding);
}

ZTlsTicketCache::ZTlsTicketCache() {
    for (ZTlsTicketEntry& entry : m_entries)
        entry.Clear();
}

ZTlsTicketCache::~ZTlsTicketCache() {
    for (ZTlsTicketEntry& entry : m_entries)
        entry.Clear();
}

ZString ZTlsTicketCache::KeyOf(const char* host, uint16_t port) {
    // Room for 255 host bytes, the colon, five port digits and the terminating zero, 262 in all.
    char text[255 + 7];
    int32_t n = 0;
    for (; n < 255 && host[n]; n++)
        text[n] = host[n] >= 'A' && host[n] <= 'Z' ? char(host[n] + 32) : host[n];
    n += snprintf(text + n, sizeof text - size_t(n), ":%u", unsigned(port));
    return ZString::FromData(text, n);
}

int32_t ZTlsTicketCache::Find(const ZString& key) const {
    for (int32_t i = 0; i < m_count; i++)
        if (m_entries[i].key == key) return i;
    return -1;
}

void ZTlsTicketCache::RemoveAt(int32_t index) {
    if (index < 0 || index >= m_count) return;
    for (int32_t i = index; i + 1 < m_count; i++) {
        ZTlsTicketEntry& to = m_entries[i];
        const ZTlsTicketEntry& from = m_entries[i + 1];
        to.Clear();
        to = from;
    }
    m_count--;
    // This slot still holds the removed entry or a duplicate of its neighbour, PSK included.
    m_entries[m_count].Clear();
}

int32_t ZTlsTicketCache::OldestIndex() const {
    int32_t oldest = 0;
    for (int32_t i = 1; i < m_count; i++)
        if (m_entries[i].storedMs < m_entries[oldest].storedMs) oldest = i;
    return oldest;
}

bool ZTlsTicketCache::Store(const char* host, uint16_t port, const uint8_t* ticket,
                            int32_t ticketLength, const uint8_t* psk, int32_t pskLength,
                            int32_t suite, uint32_t lifetime, uint32_t ageAdd, uint64_t nowMs,
                            const uint8_t binding[kZTlsTicketBinding]) {
    if (!host || !host[0] || !ticket || ticketLength < 1 || ticketLength > kMaxTicket || !psk ||
        (pskLength != 32 && pskLength != 48) || lifetime == 0 || lifetime > kMaxLifetime ||
        !binding)
        return false;
    // Both copies are made before the cache is touched, so a failure here leaves the server's old
    // ticket in place.
    ZBytes copy = ZBytes::FromData(ticket, uint32_t(ticketLength));
    ZString key = KeyOf(host, port);
    if (copy.Size() != ticketLength || key.Length() == 0) return false;

    int32_t index = Find(key);
    if (index < 0) {
        // Eviction brings m_count down to 31, so the new entry goes into slot 31.
        if (m_count == kCapacity) RemoveAt(OldestIndex());
        index = m_count++;
    }
    ZTlsTicketEntry& entry = m_entries[index];
    entry.Clear();
    entry.key = key;
    entry.ticket = copy;
    memcpy(entry.psk, psk, size_t(pskLength));
    entry.pskLength = pskLength;
    entry.suite = suite;
    entry.lifetime = lifetime;
    entry.ageAdd = ageAdd;
    entry.storedMs = nowMs;
    memcpy(entry.binding, binding, kZTlsTicketBinding);
    return true;
}

bool ZTlsTicketCache::Take(const char* host, uint16_t port, uint64_t nowMs,
                           const uint8_t binding[kZTlsTicketBinding], ZTlsTicketEntry* out) {
    if (!host || !binding || !out) return false;
    int32_t index = Find(KeyOf(host, port));
    if (index < 0) return false;
    const ZTlsTicketEntry& entry = m_entries[index];
    // A time before storedMs counts as expired, which also keeps the subtraction from wrapping. A
    // lifetime of 10 stored at 5000 is alive at 14999 and expired at 15000.
    bool alive = entry.pskLength != 0 && entry.lifetime != 0 && nowMs >= entry.storedMs &&
                 nowMs - entry.storedMs < uint64_t(entry.lifetime) * 1000;
    // Returns ahead of RemoveAt, so a live ticket stays for a connection with matching settings.
    // An expired one is removed whatever its binding.
    if (alive && !ZConstTimeEqual(entry.binding, binding, kZTlsTicketBinding)) return false;
    if (alive) {
        out->Clear();
        *out = entry;
    }
    // Must follow the copy, since entry refers to the slot being removed.
    RemoveAt(index);
    return alive;
}
