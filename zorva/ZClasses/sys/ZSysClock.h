// Clocks of the platform layer.
#pragma once

#include <cstdint>

// Monotonic clock; the origin is arbitrary, only differences matter.
uint64_t ZSysMonotonicMs();
int64_t ZSysMonotonicNs();
// Wall clock: whole seconds since 1970-01-01 UTC.
int64_t ZSysUnixTime();
// Wall clock in 100 ns units since 1601-01-01 UTC.
uint64_t ZSysFileTime();
