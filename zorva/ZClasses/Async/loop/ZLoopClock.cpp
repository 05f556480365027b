/*
 * Supplies the loop's time through a replaceable function; null restores the monotonic clock.
 */
#include "ZLoopClock.h"

#include "ZSysClock.h"

namespace {

uint64_t (*gClock)() = ZSysMonotonicMs;

} // namespace

uint64_t ZLoopNowMs() {
    return gClock();
}

void ZLoopSetClock(uint64_t (*clock)()) {
    gClock = clock ? clock : ZSysMonotonicMs;
}
