// The moment the process started, on the monotonic clock: recorded once by
// the start table (never 0), so durations since start need no first call.
#pragma once

#include <cstdint>

// Nanoseconds of ZSysMonotonicNs at start; 1 stands for a clock that read 0.
int64_t ZProcessStartNs();
