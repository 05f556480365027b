/*
 * Reads the monotonic clock for intervals and the realtime clock, which can jump when it is set,
 * for dates.
 */
#include "ZSysClock.h"

#include <ctime>

namespace {
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

timespec Read(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return ts;
}
} // namespace

int64_t ZSysMonotonicNs() {
    timespec ts = Read(CLOCK_MONOTONIC);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint64_t ZSysMonotonicMs() {
    return uint64_t(ZSysMonotonicNs() / 1000000);
}

int64_t ZSysUnixTime() {
    return int64_t(Read(CLOCK_REALTIME).tv_sec);
}

uint64_t ZSysFileTime() {
    timespec ts = Read(CLOCK_REALTIME);
    // A second is 10,000,000 units: 1 s and 500 ns after 1970 adds 10,000,005.
    return kFileTimeUnixEpoch + uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
}
