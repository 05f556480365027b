#include "ZSysMisc.h"

#include "ZSysMemory.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

thread_local uint32_t tThreadId = 0;

// The child of fork runs on a new kernel thread: forget the parent's id.
void ForgetIdInChild() {
    tThreadId = 0;
}
__attribute__((constructor(101))) void RegisterForkHandler() {
    pthread_atfork(nullptr, nullptr, ForgetIdInChild);
}

} // namespace

void ZSysSleep(uint32_t milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint32_t ZSysThreadId() {
    uint32_t id = tThreadId;
    if (id == 0) tThreadId = id = uint32_t(gettid());
    return id;
}

namespace {

// The alternate signal stack the calling thread is running on, if any.
struct AltStack {
    uintptr_t low = 0, high = 0;
    bool Holds(uintptr_t p) const { return p >= low && p < high; }
};

AltStack CurrentAltStack() {
    AltStack alt;
    stack_t ss;
    if (sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK)) {
        alt.low = uintptr_t(ss.ss_sp);
        alt.high = alt.low + ss.ss_size;
    }
    return alt;
}

} // namespace

// Frame records (saved frame pointer, return address) chained through the
// frame pointer; our code keeps one. Every record is read through the kernel
// and the chain must rise, except for the one step from a signal handler's
// alternate stack back to the interrupted stack.
__attribute__((noinline)) int32_t ZSysStackBackTrace(void** frames, int32_t max) {
    if (!frames || max <= 0) return 0;
    AltStack alt = CurrentAltStack();
    uintptr_t fp = uintptr_t(__builtin_frame_address(0));
    int32_t n = 0;
    while (n < max && fp >= 0x10000 && fp % 8 == 0) {
        uintptr_t record[2];
        if (!ZSysReadMemory(record, reinterpret_cast<void*>(fp), sizeof record)) break;
        if (record[1] == 0) break;
        frames[n++] = reinterpret_cast<void*>(record[1]);
        uintptr_t next = record[0];
        bool leavesAltStack = alt.Holds(fp) && !alt.Holds(next);
        if (next <= fp && !leavesAltStack) break;
        fp = next;
    }
    return n;
}
