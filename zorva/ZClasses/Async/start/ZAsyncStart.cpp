// This layer's rows of the start table and the globals they build: the
// global loop lock with the live-loop list, the loops' exit hooks, and the
// process start time. Every loop links this file in through the registry.
#include "ZLoopRegistry.h"
#include "ZNetStartTable.h"
#include "ZProcessStart.h"
#include "ZSysClock.h"

#include <atomic>

constinit ZLoopRegistry gZLoopRegistry{};

namespace {

constinit std::atomic<int64_t> gStartNs{0};

void BuildLoopLock() {
    gZLoopRegistry.lock.Init();
}

void RecordStartTime() {
    int64_t now = ZSysMonotonicNs();
    int64_t expected = 0;
    gStartNs.compare_exchange_strong(expected, now ? now : 1);
}

// The loop lock has no exit step: a thread that outlives main may still
// post to a loop, and the lock must still be there.
constexpr ZNetStartRow kRows[] = {
    {kZStartLoopLock, "loop lock and live-loop list", BuildLoopLock, nullptr},
    {kZStartLoopExitHooks, "loop exit hooks", nullptr, ZLoopRegistry::RunExitHooks},
    {kZStartProcessTime, "process start time", RecordStartTime, nullptr},
};

__attribute__((constructor(ZORVA_START_PRIORITY_LOOP))) void StartAsyncLayer() {
    ZNetStartTable::Run(kRows, int32_t(sizeof kRows / sizeof kRows[0]));
}

} // namespace

int64_t ZProcessStartNs() {
    return gStartNs.load(std::memory_order_acquire);
}
