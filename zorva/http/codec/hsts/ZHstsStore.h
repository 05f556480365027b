// Known HSTS hosts (RFC 6797) of one HTTP client, in memory only. Times are
// Unix seconds from the caller.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZHstsEntry {
    ZString host;        // lower case, no trailing dot
    uint64_t expiry = 0; // no longer applies from this second; UINT64_MAX never
    uint8_t includeSubdomains = 0;
};

class ZHstsStore {
public:
    static constexpr int32_t kCapacity = 256;

    ZHstsStore() = default;
    ZHstsStore(const ZHstsStore&) = delete;
    ZHstsStore& operator=(const ZHstsStore&) = delete;

    // Records, refreshes (max-age > 0) or removes (max-age 0) a host. Hosts
    // that are IP literals or hold ":", "[" or "]" are never recorded. When
    // full, the entry that expires first makes room.
    void Update(const char* host, uint64_t maxAge, bool includeSubdomains, uint64_t now);
    // True when an unexpired entry names the host, or names a parent of it
    // with includeSubDomains. "name." is the same host as "name".
    bool IsKnownHost(const char* host, uint64_t now) const;
    // Moves the last entry into the slot; indexes out of range are ignored.
    void RemoveAt(int32_t index);

    int32_t Count() const { return m_count; }
    const ZHstsEntry& At(int32_t index) const { return m_entries[index]; }

private:
    int32_t Find(const ZString& host) const;

    ZHstsEntry m_entries[kCapacity];
    int32_t m_count = 0;
};
