/*
 * Holds one process-wide flag in a relaxed atomic, readable and settable from any thread.
 */
#include "ZSMTPStuffingSeam.h"

#include <atomic>

namespace {
std::atomic<bool> g_stuffing{true};
}

void ZSMTPSetDotStuffingForTest(bool on) {
    g_stuffing.store(on, std::memory_order_relaxed);
}

bool ZSMTPDotStuffingOn() {
    return g_stuffing.load(std::memory_order_relaxed);
}
