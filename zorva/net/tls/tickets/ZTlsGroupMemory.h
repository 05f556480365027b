// ZTlsGroupMemory: the key-exchange group each server ("host:port") chose
// last, so that a later connection sends first only the share it is likely
// to take. The hybrid post-quantum share is large and dear to make; a
// server remembered as choosing a classical group gets only the classical
// shares, with the hybrid group still listed so that it can ask for it.
//
// No lock: one memory is used by one thread at a time. Kept beside the
// ticket cache and keyed the same way.
#pragma once

#include "ZString.h"

#include <cstdint>

class ZTlsGroupMemory {
public:
    static constexpr int32_t kCapacity = 32;

    // Keeps the group, replacing the server's old one; when full, the least
    // recently remembered server makes room. Nothing for an empty host or
    // group 0.
    void Remember(const char* host, uint16_t port, uint16_t group);
    // The server's last group, or 0 when none is remembered.
    uint16_t Recall(const char* host, uint16_t port) const;
    int32_t Count() const { return m_count; }

private:
    struct Entry {
        ZString key;
        uint16_t group = 0;
    };
    // Most recent last.
    Entry m_entries[kCapacity];
    int32_t m_count = 0;
};
