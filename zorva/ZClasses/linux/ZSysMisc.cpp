#include "ZSysMisc.h"

#include <cerrno>
#include <ctime>
#include <execinfo.h>
#include <pthread.h>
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

int32_t ZSysStackBackTrace(void** frames, int32_t max) {
    if (!frames || max <= 0) return 0;
    return backtrace(frames, max);
}
