// ZNetDeadline: the point on the monotonic clock by which a whole network
// operation must end (a connect with its name lookup, proxy steps, TLS
// handshake and TLS 1.2 retry; one TLS read; one HTTP request). Every wait
// inside the operation asks for what remains, so a peer that keeps sending
// a byte now and then cannot stretch the operation past its time-out.
//
// A plain value; the default one has no deadline (waits are unbounded).
#pragma once

#include <cstdint>

class ZNetDeadline {
public:
    ZNetDeadline() = default;
    // timeoutMs from now; 0 gives no deadline.
    static ZNetDeadline In(uint32_t timeoutMs);

    // Set, and now at or past it.
    bool Passed() const;
    // The time-out for the next wait: 0 (none) without a deadline, else the
    // milliseconds left, at least 1. False (with 0) once it has passed.
    bool NextWait(uint32_t* timeoutMs) const;
    // The earlier of the two; an unset one never wins.
    ZNetDeadline Sooner(ZNetDeadline other) const;

private:
    uint64_t m_at = 0; // monotonic ms; 0: none
};
