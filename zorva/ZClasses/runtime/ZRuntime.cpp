#include "ZRuntime.h"

#include "ZAllocatorSlot.h"
#include "ZLog.h"
#include "ZSysFile.h"
#include "ZThread.h"
#include "ZThreadLocals.h"

#include <cstdlib>

std::atomic<uint32_t> ZRuntime::m_state{ZRuntime::kNotStarted};
std::atomic<bool> ZRuntime::m_shutDown{false};

namespace {

bool gInitialised = false; // written only by the starting thread

void InitThreadRegistry() {
    ZThread::InitRegistry();
}
void InitLogger() {
    ZLog::Init();
}
bool RegisterMainThread() {
    return ZThread::RegisterMain();
}
// Only what no running thread can still need: the writer is stopped, the
// file closed and the records of ended threads freed; locks stay.
void ReleaseAtExit() {
    ZLog::StopWriter();
    ZLog::CloseFile();
    ZThread::ClearRegistry();
}

void AtExitShutdown() {
    ZRuntime::Shutdown();
}

// Before any of our static initialisers; 101 is the first priority not
// reserved for the implementation.
__attribute__((constructor(101))) void StartBeforeStaticInit() {
    ZRuntime::Init();
}

} // namespace

void ZRuntime::Init() {
    ZThreadLocals& tl = ZThreadLocals::Current();
    if (IsStarted() || tl.runtimeStarting) return;
    for (;;) {
        uint32_t expected = kNotStarted;
        if (m_state.compare_exchange_weak(expected, kStarting, std::memory_order_acquire,
                                          std::memory_order_relaxed))
            break;
        if (expected == kStarted) return;
        while (m_state.load(std::memory_order_acquire) == kStarting)
            __builtin_ia32_pause();
    }
    tl.runtimeStarting = 1;
    ZSysReserveStdDescriptors();
    if (!gInitialised) {
        ZAllocatorSlot::ClearAll();
        gInitialised = true;
        if (atexit(AtExitShutdown) != 0) std::_Exit(1);
    }
    // The slots come first so that the registry's and the logger's own
    // set-up allocations are served rather than failing.
    ZAllocatorSlot::BuildAll();
    InitThreadRegistry();
    InitLogger();
    tl.runtimeStarting = 0;
    m_state.store(kStarted, std::memory_order_release);
}

bool ZRuntime::InitMainThread() {
    Init();
    return RegisterMainThread();
}

void ZRuntime::Shutdown() {
    if (!gInitialised || m_shutDown.exchange(true)) return;
    ReleaseAtExit();
}
