/*
 * Serves the time-outs through one atomic pointer to either the constant defaults or a static
 * override.
 */
#include "EMJobTimeouts.h"

#include <atomic>

namespace {

const EMJobTimeouts kDefaults;
EMJobTimeouts g_override;
std::atomic<const EMJobTimeouts*> g_current{&kDefaults};

} // namespace

const EMJobTimeouts& EMProtocol::JobTimeouts() {
    return *g_current.load(std::memory_order_acquire);
}

void EMProtocol::SetJobTimeoutsForTest(const EMJobTimeouts* timeouts) {
    if (!timeouts) {
        g_current.store(&kDefaults, std::memory_order_release);
        return;
    }
    // Copied before the release store, so a reader that acquires the pointer stored below sees the
    // copied values.
    g_override = *timeouts;
    g_current.store(&g_override, std::memory_order_release);
}
