// ZTlsTicketCache: TLS 1.3 resumption tickets per server ("host:port"), so
// that a later connection to the same server can offer a pre-shared key.
//
// Every ticket is bound to a digest of the verification settings of the
// connection that received it; only a connection with the same digest gets
// it back, so a verifying connection never resumes a session that was
// never verified. A ticket is handed out at most once.
//
// No lock: one cache is used by one thread at a time. PSKs are wiped
// whenever an entry is cleared.
#pragma once

#include "ZBytes.h"
#include "ZString.h"

#include <cstdint>

constexpr int32_t kZTlsTicketBinding = 32;

struct ZTlsTicketEntry {
    ZString key; // lower-cased host (first 255 bytes), ":", port
    ZBytes ticket;
    uint8_t psk[48];
    int32_t pskLength; // 32 or 48; 0 for an empty entry
    int32_t suite;
    uint32_t lifetime; // seconds, 1..604800
    uint32_t ageAdd;
    uint64_t storedMs; // monotonic time of Store
    uint8_t binding[kZTlsTicketBinding];

    // Empty key and ticket, PSK wiped, numbers 0.
    void Clear();
};

class ZTlsTicketCache {
public:
    static constexpr int32_t kCapacity = 32;
    static constexpr int32_t kMaxTicket = 4096;
    static constexpr uint32_t kMaxLifetime = 604800;

    ZTlsTicketCache();
    // Clears every entry.
    ~ZTlsTicketCache();
    ZTlsTicketCache(const ZTlsTicketCache&) = delete;
    ZTlsTicketCache& operator=(const ZTlsTicketCache&) = delete;

    // Keeps a ticket, replacing the server's old one; when full, the oldest
    // entry makes room. False (nothing changes) for an empty host, a ticket
    // of 0 or above 4096 bytes, a PSK length other than 32 and 48, a
    // lifetime of 0 or above 604800 s, or no memory.
    bool Store(const char* host, uint16_t port, const uint8_t* ticket, int32_t ticketLength,
               const uint8_t* psk, int32_t pskLength, int32_t suite, uint32_t lifetime,
               uint32_t ageAdd, uint64_t nowMs, const uint8_t binding[kZTlsTicketBinding]);
    // The server's ticket when it is still alive and bound to `binding`,
    // copied into *out (which the caller clears). A ticket given out or found
    // expired leaves the cache; one bound to other settings stays.
    bool Take(const char* host, uint16_t port, uint64_t nowMs,
              const uint8_t binding[kZTlsTicketBinding], ZTlsTicketEntry* out);

    // The entry of a key (exact bytes), or -1.
    int32_t Find(const ZString& key) const;
    // Later entries move down; the last slot is cleared.
    void RemoveAt(int32_t index);
    int32_t Count() const { return m_count; }

private:
    static ZString KeyOf(const char* host, uint16_t port);
    int32_t OldestIndex() const;

    ZTlsTicketEntry m_entries[kCapacity];
    int32_t m_count = 0;
};
