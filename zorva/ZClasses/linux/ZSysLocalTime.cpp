#include "ZSysLocalTime.h"

#include <ctime>

void ZSysLocalTimeNow(ZSysLocalNow* out, int64_t knownSecond) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    out->unixSecond = int64_t(ts.tv_sec);
    out->millisecond = int32_t(ts.tv_nsec / 1000000);
    out->changed = out->unixSecond != knownSecond;
    if (!out->changed) return;
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
}
