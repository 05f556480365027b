// The per-thread runtime block: one record per thread in static thread-local
// storage, zero at thread start except the log clock key (-1). Each field is
// owned by the layer named beside it; pointers of higher layers are untyped
// here because this layer cannot see their types.
#pragma once

#include <cstdint>

struct ZThreadLocals {
    int32_t runtimeErrno = 0;    // the runtime library's error number (glibc keeps its own errno)
    int32_t osErrno = 0;         // operating-system error code kept beside it
    uint8_t logWriting = 0;      // logging: inside a log sink write
    uint8_t logNesting = 0;      // logging: inside ZLog::Write; nested calls are dropped
    uint32_t allocatorSlot = 0;  // allocators: the slot serving this thread
    uint8_t runtimeStarting = 0; // runtime: this thread runs ZRuntime::Init
    int64_t logClockKey = -1;    // clocks: packed local second of logClockText, -1 none
    char logClockText[9] = {};   // clocks: "hh:mm:ss."
    void* currentCoroutine = nullptr;   // ZCoroutine running here, null outside coroutines
    void* currentLoop = nullptr;        // ZEventLoop being run here
    void* currentScheduler = nullptr;   // the thread's ZScheduler
    int32_t preferredAddressFamily = 0; // 0 any, 4 IPv4, 6 IPv6
    void* currentFiberContext = nullptr;

    static ZThreadLocals& Current();
};

// Constant-initialised, so access is a plain TLS load with no init check.
extern thread_local constinit ZThreadLocals gZThreadLocals;

inline ZThreadLocals& ZThreadLocals::Current() {
    return gZThreadLocals;
}
