#include "ZSysLocalTime.h"
#include "ZSysForkLock.h"

#include <ctime>
#include <pthread.h>

namespace {

// The C library converts local time under a time-zone lock that a fork
// child inherits locked when another thread was converting at the fork; the
// child's first conversion would then wait forever. Conversions run under
// our own lock, which the fork handlers hold across the fork, so no thread
// is inside the library's lock at that moment.
pthread_mutex_t gConvertLock = PTHREAD_MUTEX_INITIALIZER;

__attribute__((constructor(101))) void RegisterForkHandlers() {
    ZSysForkLock<&gConvertLock>::Register();
}

} // namespace

void ZSysLocalTimeNow(ZSysLocalNow* out, int64_t knownSecond) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    out->unixSecond = int64_t(ts.tv_sec);
    out->millisecond = int32_t(ts.tv_nsec / 1000000);
    out->changed = out->unixSecond != knownSecond;
    if (!out->changed) return;
    tm local{};
    pthread_mutex_lock(&gConvertLock);
    localtime_r(&ts.tv_sec, &local);
    pthread_mutex_unlock(&gConvertLock);
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
}
