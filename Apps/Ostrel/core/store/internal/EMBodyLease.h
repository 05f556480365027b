// Bodies read for one test and then let go: search and rule runs read the
// message files they need without keeping every body in memory. The record
// ends up as EMStore::EnsureBodyLoaded leaves it, except that a body read
// here is dropped again afterwards (the file is still there to read).
#pragma once

#include <cstdint>

class EMBodyLease {
public:
    EMBodyLease() = default;
    ~EMBodyLease() { Release(); }
    EMBodyLease(const EMBodyLease&) = delete;
    EMBodyLease& operator=(const EMBodyLease&) = delete;

    // Loads the body of the message at the index (releasing any other one
    // first); a body that was already loaded stays as it is.
    void Load(int32_t index);
    // Drops the body Load read, if it read one.
    void Release();

private:
    int32_t m_index = -1;
};
