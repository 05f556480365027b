// The clock the loop's timers run on: ZSysMonotonicMs, which tests may
// replace to drive timers without waiting.
#pragma once

#include <cstdint>

uint64_t ZLoopNowMs();
// Null puts the monotonic clock back. Not for use while loops run.
void ZLoopSetClock(uint64_t (*clock)());
