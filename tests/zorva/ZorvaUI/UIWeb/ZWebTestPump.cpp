/*
 * Turns the UI loop on the calling thread between checks of a condition, so callbacks can arrive
 * until it holds or time runs out.
 */
#include "ZWebTestPump.h"

#include <chrono>

#include "ZUiLoop.h"

namespace ztest {

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ZUiLoopWait(8);
    }
    return true;
}

void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

} // namespace ztest
